// Which entries the walks of the tree follow: everything structurally
// usable, whatever the era's conventions say; and which first sectors read
// as a directory.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "core/byte_order.h"
#include "fat/dir_entry.h"
#include "support/dir_entry_sample.h"

namespace {

// The highest valid cluster number, not the count: numbering starts at 2, so this volume has 1,000
// clusters. The rows below test both sides of the limit, 1001 being followed and 1002 skipped.
constexpr uint32_t kLast = 1001;  // clusters 2 to 1001

// Rows change only the fields they name, so they lean on this sample having a valid first cluster
// and a size other than 0. "A size without a cluster", for one, clears nothing but the cluster.
Entry File() { return SampleFileEntry("MULLER  TXT"); }

EntryUse UseOf(const Entry& e, bool fat32) {
    // The high word is widened before the shift so that its bits land above the low word: high 1
    // and low 5 give 65,541. On FAT16 the high word is left out, whatever it holds.
    const uint32_t first = fat32 ? uint32_t(Get16(e.data(), kDeStartHi)) << 16 | Get16(e.data(), kDeStart)
                                 : Get16(e.data(), kDeStart);
    return ClassifyEntry(e.data(), first, kLast);
}

TEST(EntryUse, StructurallyUsableEntriesAreFollowed) {
    struct Row {
        const char* what;
        // Edits a sound entry in place; whatever it leaves alone stays valid, so the result hangs
        // on that one change.
        std::function<void(Entry&)> change;
        EntryUse use;
    };
    // Several rows work as pairs that fix a boundary. Cluster 0 is accepted with size 0 but not
    // with a size, and never for a directory. Date word 0 passes although month 13 does not. A
    // size of 4 GB - 1 passes because the size is not weighed against the volume's 1,000 clusters.
    const Row rows[] = {
        {"a sound file", [](Entry&) {}, EntryUse::File},
        {"code-page letter (M\\x9aLLER)", [](Entry& e) { e[1] = 0x9A; }, EntryUse::File},
        {"0xE5 in the extension", [](Entry& e) { e[kDeExt] = 0xE5; }, EntryUse::File},
        {"lower case", [](Entry& e) { std::memcpy(e.data(), "muller  txt", 11); }, EntryUse::File},
        {"a space inside the name", [](Entry& e) { std::memcpy(e.data(), "MU LER  TXT", 11); }, EntryUse::File},
        {"dated 2026", [](Entry& e) { Put16(e.data(), kDeDate, PackDirDate(2026, 12, 24)); }, EntryUse::File},
        {"dated 2107", [](Entry& e) { Put16(e.data(), kDeDate, PackDirDate(2107, 1, 1)); }, EntryUse::File},
        {"date word 0", [](Entry& e) { Put16(e.data(), kDeDate, 0); }, EntryUse::File},
        {"size of 4 GB - 1", [](Entry& e) { Put32(e.data(), kDeSize, 0xFFFFFFFFu); }, EntryUse::File},
        {"empty file without cluster", [](Entry& e) { Put16(e.data(), kDeStart, 0), Put32(e.data(), kDeSize, 0); },
         EntryUse::File},
        {"the last cluster of the volume", [](Entry& e) { Put16(e.data(), kDeStart, uint16_t(kLast)); }, EntryUse::File},
        {"a directory with a size", [](Entry& e) { e[kDeAttr] = kAttrDirectory; }, EntryUse::Directory},
        {"end mark", [](Entry& e) { e[0] = 0; }, EntryUse::End},
        {"deleted", [](Entry& e) { e[0] = kDeDeleted; }, EntryUse::Skip},
        {"volume label", [](Entry& e) { e[kDeAttr] = kAttrVolume; }, EntryUse::Skip},
        {"dot entry", [](Entry& e) { std::memcpy(e.data(), "..         ", 11), e[kDeAttr] = kAttrDirectory; },
         EntryUse::Skip},
        {"long-name slot", [](Entry& e) { e[kDeAttr] = kAttrLongName, Put16(e.data(), kDeStart, 0); }, EntryUse::Skip},
        {"control byte in the name", [](Entry& e) { e[2] = 0x07; }, EntryUse::Skip},
        {"forbidden punctuation", [](Entry& e) { e[3] = '*'; }, EntryUse::Skip},
        {"leading space", [](Entry& e) { e[0] = ' '; }, EntryUse::Skip},
        {"month 13", [](Entry& e) { Put16(e.data(), kDeDate, PackDirDate(1998, 13, 1)); }, EntryUse::Skip},
        {"31 April", [](Entry& e) { Put16(e.data(), kDeDate, PackDirDate(1998, 4, 31)); }, EntryUse::Skip},
        {"hour 24", [](Entry& e) { Put16(e.data(), kDeTime, PackDirTime(24, 0, 0)); }, EntryUse::Skip},
        {"first cluster 1", [](Entry& e) { Put16(e.data(), kDeStart, 1); }, EntryUse::Skip},
        {"first cluster past the volume", [](Entry& e) { Put16(e.data(), kDeStart, uint16_t(kLast + 1)); },
         EntryUse::Skip},
        {"a size without a cluster", [](Entry& e) { Put16(e.data(), kDeStart, 0); }, EntryUse::Skip},
        {"a directory without a cluster",
         [](Entry& e) { e[kDeAttr] = kAttrDirectory, Put16(e.data(), kDeStart, 0), Put32(e.data(), kDeSize, 0); },
         EntryUse::Skip},
    };
    for (bool fat32 : {false, true}) {
        for (const Row& row : rows) {
            // Built anew for each row and FAT width, so that no change carries over into the next
            // check.
            Entry e = File();
            row.change(e);
            EXPECT_EQ(UseOf(e, fat32), row.use) << row.what << (fat32 ? " (FAT32)" : " (FAT16)");
        }
    }
    // FAT32 takes the high word too: cluster 5 + 65,536 lies past this volume.
    Entry high = File();
    // Only the high word changes, so the same bytes must give two answers: 65,541 is past 1001 on
    // FAT32, while FAT16 still sees cluster 5.
    Put16(high.data(), kDeStartHi, 1);
    EXPECT_EQ(UseOf(high, true), EntryUse::Skip);
    EXPECT_EQ(UseOf(high, false), EntryUse::File);
}

TEST(EntryCheck, OnlyADateAfterTheClocksYearIsInTheFuture) {
    Entry e = File();
    uint32_t f = 0;
    // The last day of the clock's year must pass even when the test runs earlier in that year: the
    // check compares years, not days.
    Put16(e.data(), kDeDate, PackDirDate(unsigned(CurrentYear()), 12, 31));
    CheckDirEntry16(e.data(), f);
    EXPECT_EQ(f, 0u);
    // The very next day, 1 January, is the earliest date that must be reported. The findings are
    // still 0 here if the first half passed, so the exact comparison below shows this date's bit
    // alone.
    Put16(e.data(), kDeDate, PackDirDate(unsigned(CurrentYear() + 1), 1, 1));
    CheckDirEntry32(e.data(), f);
    EXPECT_EQ(f, EntryDateInFuture);
}

TEST(ReadsAsDirectory, DotEntryOrAReadableFirstEntry) {
    struct Row {
        const char* what;
        // Gets a zeroed 512-byte sector and writes only the bytes that matter; entries it leaves
        // alone begin with 0, the end mark.
        std::function<void(uint8_t*)> fill;
        bool directory;
    };
    const Row rows[] = {
        {"a zeroed sector", [](uint8_t*) {}, true},
        {"opens with the dot entry",
         [](uint8_t* s) { std::memcpy(s, ".          ", 11), s[kDeAttr] = kAttrDirectory, s[32] = 0x01; }, true},
        {"a readable first entry, an unreadable one after it",
         [](uint8_t* s) {
             Entry f = File();
             // Slots are 32 bytes: the sound file fills slot 0, slot 1 is marked deleted, and slot
             // 2 at byte 64 gets another copy of the file.
             std::memcpy(s, f.data(), 32), std::memcpy(s + 64, f.data(), 32), s[32] = kDeDeleted;
             // Byte 66 is the third name byte of slot 2. A control byte there makes that entry
             // unreadable, yet the sector still counts as a directory on the strength of slot 0.
             s[66] = 0x07;
         },
         true},
        {"a deleted \".\", then the \"..\" entry",
         [](uint8_t* s) {
             // The directory attribute in the second slot decides here: the next row has a deleted
             // entry and the same ".." name without it, and must be refused.
             std::memcpy(s, "\xe5          ", 11), std::memcpy(s + 32, "..         ", 11), s[32 + kDeAttr] = kAttrDirectory;
         },
         true},
        {"a deleted entry, then \"..\" that is no directory",
         [](uint8_t* s) { s[0] = kDeDeleted, std::memcpy(s + 32, "..         ", 11); }, false},
        {"a deleted entry, then file data", [](uint8_t* s) { s[0] = kDeDeleted, std::memcpy(s + 32, "\x01\x02" "data", 6); },
         false},
        {"file data", [](uint8_t* s) { std::memcpy(s, "#include <stdio.h>\n", 19); }, false},
        {"an impossible stamp first", [](uint8_t* s) {
             Entry f = File();
             // The name, cluster and size stay sound, so month 14 alone has to turn the sector
             // down.
             Put16(f.data(), kDeDate, PackDirDate(1998, 14, 1));
             std::memcpy(s, f.data(), 32);
         },
         false},
    };
    for (const Row& row : rows) {
        // Zeroed again for each row, since the first row relies on an empty sector and the others
        // on zeros after what they write.
        std::array<uint8_t, 512> sector{};
        row.fill(sector.data());
        EXPECT_EQ(ReadsAsDirectory(sector.data()), row.directory) << row.what;
    }
}

}  // namespace
