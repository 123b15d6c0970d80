// Placing a directory tree on a FAT volume.
#include "tools/disk_image/tree_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "core/dir_entry_layout.h"
#include "tools/disk_image/build_error.h"
#include "tools/disk_image/crc32.h"

namespace diskimage {

namespace {

using Slot = std::array<uint8_t, kDirEntrySize>;

// Writes a FileTree onto a FAT volume and returns a record of each entry written. WriteTree hands
// the result list to a TreeWriter, whose WriteRoot sets up the root directory and whose
// WriteChildren then descends the tree. A directory's size is computed from its children up front,
// so its clusters are allocated, and the disk position of each entry is known, before the contents
// exist. The slots gather in memory and Store writes them once the whole subtree is done. Records
// are in tree order, each directory ahead of its contents.
constexpr uint32_t kMaxDepth = 32;

bool ValidNameChar(char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (static_cast<unsigned char>(c) >= 0x80) return true;  // a code-page letter
    if (c >= '0' && c <= '9') return true;
    // strchr also finds the terminating null of its string, so a null character needs its own
    // test. Lower-case letters, spaces and dots are refused.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

struct Day {
    unsigned year, month, day;
};

Day Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {unsigned(local.tm_year) + 1900, unsigned(local.tm_mon) + 1, unsigned(local.tm_mday)};
}

// Write time and date of the n-th entry: valid, in the years of `dates` in
// turn, never after today.
void Stamp(uint8_t* e, uint32_t n, const EntryDates& dates) {
    // Read once per run, so entries written around midnight are still compared with the same day.
    static const Day today = Today();
    unsigned first = dates.firstYear, last = dates.lastYear ? dates.lastYear : today.year;
    if (last < first) last = first;
    // Days stop at 28 to be valid in each month. For n = 30 and the years 1994-1996 this gives
    // 1994 + 0, month 7, day 3.
    Day d{first + n % (last - first + 1), 1 + n % 12, 1 + n % 28};
    if (d.year > today.year || (d.year == today.year && (d.month > today.month ||
                                                          (d.month == today.month && d.day > today.day)))) {
        d = today;
    }
    // The seconds come out even, as FAT stores them in steps of two.
    uint16_t time = PackDirTime(n % 24, (n * 7) % 60, (n * 26) % 60);
    uint16_t date = PackDirDate(d.year, d.month, d.day);
    Put16(e, kDeCtime, time);
    Put16(e, kDeCdate, date);
    Put16(e, kDeAdate, date);
    Put16(e, kDeTime, time);
    Put16(e, kDeDate, date);
}

// Rotates the sum right by one bit and adds the next byte, modulo 256. Each long-name slot carries
// the result, which ties it to its short entry.
uint8_t NameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

// Rounds up: 13 characters need one slot, 14 need two, and an empty long name none.
uint32_t LongNameSlots(const TreeNode& n) {
    return static_cast<uint32_t>((n.longName.size() + kLfnCharsPerSlot - 1) / kLfnCharsPerSlot);
}

uint32_t SlotsOf(const TreeNode& n) { return 1 + LongNameSlots(n); }

// Has to agree with the number of slots WriteChildren produces, since the cluster chain is sized
// from it. `fixed` counts the entries that are not children: the volume label in the root, "." and
// ".." elsewhere.
uint32_t DirectorySlots(const std::vector<TreeNode>& children, uint32_t fixed) {
    uint32_t n = fixed;
    for (const TreeNode& c : children) n += SlotsOf(c);
    return n;
}

// The long-name slots of `n`, last piece first, as they are stored.
std::vector<Slot> MakeLongNameSlots(const TreeNode& n, const uint8_t* short11) {
    std::vector<Slot> slots;
    uint32_t count = LongNameSlots(n);
    static constexpr unsigned kCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    // A 15-character name gives two slots: first piece 2, flagged as the last, with characters 13
    // and 14, a 0 and then 0xFFFF filler; then piece 1 with characters 0 to 12. A name that fills
    // its slots exactly gets no 0.
    for (uint32_t i = count; i >= 1; --i) {
        Slot s{};
        s[kLfnId] = static_cast<uint8_t>(i | (i == count ? kLfnLastSlot : 0));
        s[kLfnAttr] = kAttrLongName;
        s[kLfnChecksum] = NameChecksum(short11);
        for (unsigned k = 0; k < kLfnCharsPerSlot; ++k) {
            size_t at = (i - 1) * kLfnCharsPerSlot + k;
            uint16_t ch;
            if (at < n.longName.size()) {
                // The cast through uint8_t keeps bytes from 0x80 up from being sign-extended into
                // the high half.
                ch = static_cast<uint8_t>(n.longName[at]);
            } else if (at == n.longName.size()) {
                ch = 0;
            } else {
                ch = 0xFFFF;
            }
            Put16(s.data(), kCharOffsets[k], ch);
        }
        slots.push_back(s);
    }
    return slots;
}

class TreeWriter {
public:
    TreeWriter(FatVolume& v, std::vector<WrittenEntry>& out, const EntryDates& dates)
        : v_(v), out_(out), dates_(dates) {}

    void WriteRoot(const FileTree& tree) {
        const VolumeLayout& l = v_.Layout();
        uint32_t fixed = tree.volumeLabel.empty() ? 0 : 1;
        uint32_t slots = DirectorySlots(tree.root, fixed);
        WrittenEntry root;
        root.path = "\\";
        root.directory = true;
        root.slotsUsed = slots;
        // On FAT32 the root is an ordinary cluster chain. Otherwise it is a fixed area with a
        // limited number of entries, and its chain stays empty, which SlotByte and Store take as
        // the sign for that area.
        if (l.fat32) {
            root.clusters = v_.AllocateChain(ClustersFor(slots), false);
        } else if (slots > l.rootEntries) {
            throw BuildError("the root directory holds at most " + std::to_string(l.rootEntries) + " entries");
        }
        size_t index = out_.size();
        out_.push_back(root);
        std::vector<Slot> entries;
        if (!tree.volumeLabel.empty()) {
            Slot s{};
            std::string label = tree.volumeLabel.substr(0, 11);
            label.resize(11, ' ');
            std::memcpy(s.data(), label.data(), 11);
            s[kDeAttr] = kAttrVolume;
            Stamp(s.data(), stamp_++, dates_);
            entries.push_back(s);
        }
        // A copy, because WriteChildren appends to out_ and a reference into the vector could
        // dangle after it grows.
        std::vector<uint32_t> rootChain = out_[index].clusters;
        WriteChildren(tree.root, rootChain, "\\", 1, entries);
        Store(rootChain, entries);
    }

private:
    uint32_t ClustersFor(uint32_t slots) const {
        uint32_t bytes = slots * kDirEntrySize;
        uint32_t cb = v_.Layout().ClusterBytes();
        // At least one cluster, even for a FAT32 root without entries. With 2048-byte clusters, 65
        // slots are 2080 bytes and take two.
        return std::max<uint32_t>(1, (bytes + cb - 1) / cb);
    }

    // Absolute byte offset of slot `k` of a directory.
    uint64_t SlotByte(const std::vector<uint32_t>& chain, uint32_t k) const {
        const VolumeLayout& l = v_.Layout();
        uint64_t byte = uint64_t{k} * kDirEntrySize;
        if (chain.empty()) return (v_.PartitionLba() + l.rootStart) * kSectorBytes + byte;
        // Slot 70 with 2048-byte clusters is byte 2240: offset 192 in the chain's second cluster.
        // Clusters need not be adjacent, so the lookup goes through the chain.
        return v_.ClusterLba(chain.at(byte / l.ClusterBytes())) * kSectorBytes + byte % l.ClusterBytes();
    }

    void Store(const std::vector<uint32_t>& chain, const std::vector<Slot>& entries) {
        std::vector<uint8_t> bytes(entries.size() * kDirEntrySize);
        for (size_t i = 0; i < entries.size(); ++i) {
            std::copy(entries[i].begin(), entries[i].end(), bytes.begin() + i * kDirEntrySize);
        }
        if (!chain.empty()) {
            v_.WriteChain(chain, bytes);
            return;
        }
        const VolumeLayout& l = v_.Layout();
        // Padded to the full root area, so the slots after the last entry are zero, which marks
        // the end of the directory.
        bytes.resize(size_t{l.rootSectors} * kSectorBytes, 0);
        for (uint32_t s = 0; s < l.rootSectors; ++s) {
            v_.WriteRootSector(s, bytes.data() + s * kSectorBytes);
        }
    }

    static void PutFirstCluster(uint8_t* e, uint32_t cluster, bool fat32) {
        Put16(e, kDeStart, static_cast<uint16_t>(cluster));
        // The cluster number is split into two 16-bit fields; the high one is left alone on FAT16.
        if (fat32) Put16(e, kDeStartHi, static_cast<uint16_t>(cluster >> 16));
    }

    void WriteChildren(const std::vector<TreeNode>& children, const std::vector<uint32_t>& selfChain,
                       const std::string& path, unsigned depth, std::vector<Slot>& entries) {
        // The root's children have depth 1. The limit also bounds the recursion.
        if (depth > kMaxDepth) throw BuildError("the tree is nested too deeply");
        bool fat32 = v_.Layout().fat32;
        for (const TreeNode& n : children) {
            std::string name11 = ShortName11(n.name);
            for (const Slot& s : MakeLongNameSlots(n, reinterpret_cast<const uint8_t*>(name11.data()))) {
                entries.push_back(s);
            }
            Slot e{};
            std::memcpy(e.data(), name11.data(), 11);
            e[kDeAttr] = static_cast<uint8_t>((n.directory ? kAttrDirectory : kAttrArchive) | n.attributes);
            Stamp(e.data(), stamp_++, dates_);
            WrittenEntry w;
            w.path = path + (path == "\\" ? "" : "\\") + n.name;
            w.parent = path;
            w.longName = n.longName;
            w.directory = n.directory;
            w.deleted = n.deleted;
            w.depth = depth;
            // The long-name slots are already in `entries`, so its size is the index the short
            // entry is about to get.
            w.entryByte = SlotByte(selfChain, static_cast<uint32_t>(entries.size()));
            // A deleted entry gets no clusters or size, and its children are not written. Its
            // record keeps the full name, although the first byte on disk is replaced.
            if (n.deleted) {
                e[0] = kDeDeleted;
                entries.push_back(e);
                out_.push_back(w);
                continue;
            }
            if (n.directory) {
                w.slotsUsed = DirectorySlots(n.children, 2);
                w.clusters = v_.AllocateChain(ClustersFor(w.slotsUsed), n.fragmented);
                // Must be set before e is pushed, since push_back stores a copy.
                PutFirstCluster(e.data(), w.clusters.front(), fat32);
                entries.push_back(e);
                size_t index = out_.size();
                out_.push_back(w);
                std::vector<Slot> inner;
                Slot dot{};
                std::memset(dot.data(), ' ', 11);
                dot[0] = kDeDot;
                dot[kDeAttr] = kAttrDirectory;
                // Gives "." and ".." the directory's own timestamps. The span also covers the high
                // cluster word, which PutFirstCluster sets afterwards on FAT32.
                std::copy_n(e.begin() + kDeCtime, kDeStart - kDeCtime, dot.begin() + kDeCtime);
                Slot dotdot = dot;
                dotdot[1] = kDeDot;
                PutFirstCluster(dot.data(), w.clusters.front(), fat32);
                // ".." of a root subdirectory names cluster 0, also on FAT32.
                PutFirstCluster(dotdot.data(), selfChain.empty() || depth == 1 ? 0 : selfChain.front(), fat32);
                inner.push_back(dot);
                inner.push_back(dotdot);
                // Copied out because the recursion appends to out_ and may move its elements.
                std::vector<uint32_t> chain = out_[index].clusters;
                std::string childPath = out_[index].path;
                WriteChildren(n.children, chain, childPath, depth + 1, inner);
                Store(chain, inner);
                continue;
            }
            std::vector<uint8_t> data = NodeContents(n);
            w.size = static_cast<uint32_t>(data.size());
            w.crc32 = Crc32(data);
            uint32_t cb = v_.Layout().ClusterBytes();
            // Rounds up: 5000 bytes in 2048-byte clusters take three. An empty file gets no chain,
            // and its start cluster stays 0.
            uint32_t count = (w.size + cb - 1) / cb;
            if (count > 0) {
                w.clusters = v_.AllocateChain(count, n.fragmented);
                v_.WriteChain(w.clusters, data);
                PutFirstCluster(e.data(), w.clusters.front(), fat32);
            }
            Put32(e.data(), kDeSize, w.size);
            entries.push_back(e);
            out_.push_back(w);
        }
    }

    FatVolume& v_;
    std::vector<WrittenEntry>& out_;
    EntryDates dates_;
    // Runs on through the whole tree, one step per label, file or directory, so neighbouring
    // entries get different times that repeat from run to run unless today's date plays in.
    uint32_t stamp_ = 0;
};

}  // namespace

std::string ShortName11(const std::string& name) {
    // Splits at the first dot; a second one lands in the extension and is refused by
    // ValidNameChar. "NOTES.TXT" becomes "NOTES   TXT".
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    bool ok = !base.empty() && base.size() <= 8 && ext.size() <= 3;
    for (char c : base + ext) ok = ok && ValidNameChar(c);
    // An empty base has already cleared ok, so base[0] is not evaluated for it.
    ok = ok && static_cast<unsigned char>(base[0]) != kDeDeleted;  // would read as a deleted entry
    if (!ok) throw BuildError("\"" + name + "\" is not a valid upper-case 8.3 name");
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + ext;
}

std::vector<WrittenEntry> WriteTree(FatVolume& volume, const FileTree& tree) {
    std::vector<WrittenEntry> out;
    TreeWriter(volume, out, tree.dates).WriteRoot(tree);
    return out;
}

}  // namespace diskimage
