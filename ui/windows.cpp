// Placeholder definitions so the tree links.
#include "ui/widget.h"
namespace windows {
Widget statusPanel{};
Widget statusPanelParts[4]{};
Widget floppyPrompt{};
Widget floppyPromptParts[2]{};
Widget sampleListing{};
Widget sampleListingParts[2]{};
Widget typeChooser{};
Widget typeChooserParts[5]{};
}  // namespace windows
