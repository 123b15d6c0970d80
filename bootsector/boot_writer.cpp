#include "bootsector/boot_writer.h"
int WriteBootSector16(LogicalDrive*) { return 0; }
int WriteBootArea32(LogicalDrive*) { return 0; }
