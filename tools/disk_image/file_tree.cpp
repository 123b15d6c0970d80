// Contents and the offered trees of test volumes.
#include "tools/disk_image/file_tree.h"

#include <cstdio>

namespace diskimage {

// Describes test files and directories in memory, for WriteTree to place on a volume later. Text
// nodes carry their bytes, while data nodes carry just a size and a seed, from which NodeContents
// makes the same bytes on each call. The tree functions combine such nodes and scale many file
// sizes by the cluster size, so that the same boundary cases arise on volumes of different sizes.
TreeNode TextFile(const std::string& name, const std::string& text) {
    TreeNode n;
    n.name = name;
    n.text = text;
    n.size = static_cast<uint32_t>(text.size());
    return n;
}

// Leaves `text` empty, which is what makes NodeContents generate the bytes.
TreeNode DataFile(const std::string& name, uint32_t size, uint32_t seed) {
    TreeNode n;
    n.name = name;
    n.size = size;
    n.seed = seed;
    return n;
}

TreeNode Directory(const std::string& name, std::vector<TreeNode> children) {
    TreeNode n;
    n.name = name;
    n.directory = true;
    n.children = std::move(children);
    return n;
}

std::vector<uint8_t> NodeContents(const TreeNode& node) {
    if (!node.text.empty()) return {node.text.begin(), node.text.end()};
    std::vector<uint8_t> bytes(node.size);
    // The multiplication spreads neighbouring seeds apart, so files with seeds 1 and 2 do not
    // start from nearby states.
    uint32_t x = node.seed * 2654435761u + 0x9E3779B9u;
    for (uint8_t& b : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The top byte is
        // used because the low bits of such a sequence repeat after short periods.
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

FileTree StandardTestTree(uint32_t clusterBytes, const std::string& label) {
    FileTree t;
    t.volumeLabel = label;
    // Needs six clusters, the last holding 7 bytes, so the fragmented chain has several links.
    TreeNode frag = DataFile("FRAG.BIN", 5 * clusterBytes + 7, 6);
    frag.fragmented = true;
    TreeNode longName = TextFile("LONGFI~1.TXT", "A file that also carries a long name.\r\n");
    longName.longName = "Long file name example.txt";
    TreeNode gone = TextFile("OLDFILE.TXT", "removed");
    gone.deleted = true;
    TreeNode hidden = TextFile("HIDDEN.SYS", "hidden, system and read-only\r\n");
    // Read-only (1), hidden (2) and system (4).
    hidden.attributes = 0x07;

    // A directory whose entries fill two clusters and spill into a third.
    std::vector<TreeNode> many;
    // A directory entry takes 32 bytes. Clusters of 4096 bytes hold 128, so this makes 2 * 128 + 3
    // = 259 files.
    uint32_t count = 2 * (clusterBytes / 32) + 3;
    for (uint32_t i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04u.DAT", static_cast<unsigned>(i));
        // Only each sixteenth file has contents (file 0 has 1 byte, file 16 has 177), so the
        // directory grows long while its files take little space.
        many.push_back(DataFile(name, i % 16 == 0 ? 11 * i + 1 : 0, 100 + i));
    }

    // The first sizes sit on cluster boundaries: nothing, one byte, exactly one cluster, and 100
    // bytes past three clusters, which needs a fourth.
    t.root = {
        DataFile("EMPTY.TXT", 0, 1),
        DataFile("ONEBYTE.BIN", 1, 2),
        DataFile("CLUSTER.BIN", clusterBytes, 3),
        DataFile("SEVERAL.BIN", 3 * clusterBytes + 100, 4),
        DataFile("LARGE.BIN", 1024 * 1024 + 123, 5),
        frag,
        gone,
        longName,
        hidden,
        TextFile("README.TXT", "Test volume made by the disk builder.\r\n"),
        Directory("DOCS", {TextFile("NOTES.TXT", "Notes kept in a subdirectory.\r\n"),
                           Directory("NESTED", {DataFile("INNER.BIN", 2 * clusterBytes + 1, 7),
                                                Directory("DEEPER", {TextFile("LEAF.TXT", "deepest\r\n")})})}),
        Directory("MANY", many),
        Directory("EMPTYDIR", {}),
    };
    return t;
}

// Short names hold DOS code page bytes (0x9A and 0x8E), while long names and text use 0xFC for the
// same kind of letter. A hex escape runs on through following hex digits, so a name with a letter
// from a to f after the escape would need a split literal.
TreeNode LaterNamesDirectory(uint32_t clusterBytes) {
    TreeNode letter = TextFile("BRIEF~1.TXT", "Sehr geehrte Frau M\xfcller,\r\n");
    letter.longName = "Brief an Frau M\xfcller.txt";
    TreeNode photo = DataFile("PHOTOO~1.JPE", 3 * clusterBytes + 11, 40);
    photo.longName = "photo of the lake.jpeg";
    TreeNode dir = Directory("REISEN~1", {TextFile("M\x9aLLER.TXT", "code-page name\r\n"), letter, photo,
                                          DataFile("\x8eRGER.BIN", clusterBytes + 1, 41)});
    dir.longName = "Reisen nach M\xfcnchen";
    return dir;
}

FileTree WideTree(uint32_t directories, uint32_t files, const std::string& label) {
    FileTree t;
    t.volumeLabel = label;
    for (uint32_t d = 0; d < directories; ++d) {
        std::vector<TreeNode> children;
        children.reserve(files);
        for (uint32_t f = 0; f < files; ++f) {
            char name[16];
            // The remainder keeps the number to five digits and the name within 8.3. Beyond 100000
            // files in a directory, names would repeat.
            std::snprintf(name, sizeof name, "F%05u.DAT", static_cast<unsigned>(f % 100000));
            // Sizes run from 100 to 499: directory 2, file 3 gets 100 + 83 = 183 bytes. The factor
            // 100003 keeps seeds of different directories apart up to that many files each.
            children.push_back(DataFile(name, 100 + (d * 31 + f * 7) % 400, d * 100003u + f));
        }
        char name[16];
        // One letter and seven digits fill the eight characters of a short name exactly.
        std::snprintf(name, sizeof name, "D%07u", static_cast<unsigned>(d % 10000000));
        t.root.push_back(Directory(name, std::move(children)));
    }
    return t;
}

FileTree EmptyTree(const std::string& label) {
    FileTree t;
    t.volumeLabel = label;
    return t;
}

}  // namespace diskimage
