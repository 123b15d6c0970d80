// The file-system type chooser (placeholder until the real code lands).
#include "app/app_record.h"
#include "bootsector/fs_type.h"

uint16_t ChooseFileSystemType(char) { return FsWin95; }
