// Progress windows: a raised panel with a caption, a trough and a red bar.
#pragma once
#include <cstdint>

#include "ui/widget.h"

struct ProgressWindow {
    TextItem caption;
    TextItem percentage;
    Widget window;
    Widget trough;
    Widget bar;
};

namespace progress {
extern ProgressWindow graphics;      // "Loading ALL graphics for TOV..."
extern ProgressWindow fatLoad;       // "LOADING CURRENT FAT..."
extern ProgressWindow shared;        // caption set by the caller
extern ProgressWindow fatMirror;     // "SCANNING CURRENT FAT FOR..."
extern ProgressWindow freeClusters;  // "...FOR UNALLOCATED CLUSTERS"
extern ProgressWindow lastCluster;   // "...FOR LAST ALLOCATED CLUSTER"
}  // namespace progress

// Stores the caption of the shared progress window.
void SetSharedProgressCaption(const char* caption);

// The long scans refresh their window at every item but each Nth, N being
// kRefreshSkippedEvery unless a scan gives its own.
inline constexpr uint32_t kRefreshSkippedEvery = 50;
constexpr bool RefreshesAt(uint32_t item, uint32_t skippedEvery = kRefreshSkippedEvery) {
    return item % skippedEvery != 0;
}

int OpenProgress(ProgressWindow* window);
void UpdateProgress(ProgressWindow* window, uint32_t done, uint32_t total);
int CloseProgress(ProgressWindow* window);

// The last percentage drawn, shared by all windows (for tests).
uint16_t LastProgressPercent();
void SetLastProgressPercent(uint16_t percent);
