// Placeholder definitions so the tree links.
#include "ui/progress.h"
namespace progress {
ProgressWindow graphics{}, fatLoad{}, shared{}, fatMirror{}, freeClusters{}, lastCluster{};
}
void SetSharedProgressCaption(const char*) {}
int OpenProgress(ProgressWindow*) { return 0; }
void UpdateProgress(ProgressWindow*, uint32_t, uint32_t) {}
int CloseProgress(ProgressWindow*) { return 0; }
uint16_t LastProgressPercent() { return 0; }
void SetLastProgressPercent(uint16_t) {}
