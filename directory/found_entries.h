// The entries of the root folder that keeps the chains no entry reaches
// (FOUND.nnn) and of what it keeps: folders DIRnnnn, files FILEnnnn.CHK.
#pragma once
#include <cstdint>

// The 11 name bytes of an entry: `stem` followed by `number` in `digits`
// decimal digits, space padded to 8, then `ext` space padded to 3.
void NumberedEntryName(uint8_t* name11, const char* stem, unsigned number, unsigned digits, const char* ext);

// A new entry in `entry` (32 bytes): the name, the attributes, the size and
// today's stamp; its first cluster is left 0 for the caller's width.
void MakeKeptEntry(uint8_t* entry, const uint8_t* name11, uint8_t attributes, uint32_t size);

// The "." and ".." entries that open a new folder, in the first 64 bytes of
// `sector`; their first clusters are left 0 for the caller's width.
void MakeDotEntries(uint8_t* sector);

// The 11 name bytes of FOUND.nnn.
void FoundFolderName(uint8_t* name11, unsigned number);
// The number of a root entry's name of the form FOUND.nnn, or -1.
int FoundFolderNumber(const uint8_t* entry);
