/*
 * Tests reading JUCE's binary tree format from memory and from files. Trees written by JUCE itself
 * must come back unchanged, while hand-made streams cover forged counts, false lengths and broken
 * text. The reader reports failure by returning an invalid tree, so the tests look at isValid
 * instead of catching exceptions. The file tests add what happens before parsing: missing files,
 * folders, and files that are too large or empty.
 */
#include "state/TreeReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace Quenwick
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// Uses JUCE's own writer, so the reader is held to the real format. The bytes are copied out
// because the stream's buffer goes away on return.
Bytes toBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    const auto* begin = static_cast<const std::uint8_t*> (stream.getData());
    return { begin, begin + stream.getDataSize() };
}

/** A tree holding every kind of value JUCE writes, three levels deep. */
juce::ValueTree makeRichTree()
{
    juce::MemoryBlock blob;
    // Appends a single byte of i, the low one on a little-endian machine, so the content runs from
    // 0 to 255 and then from 0 to 43. At 300 bytes the length no longer fits one byte.
    for (int i = 0; i < 300; ++i)
        blob.append (&i, 1);

    juce::Array<juce::var> inner { 1, juce::String ("two"), 3.5 };
    // An array within an array, beside a binary, a bool and a void, makes the reader recurse
    // through values as well as through child trees.
    juce::Array<juce::var> list { juce::var (inner), juce::var (blob), juce::var (true), juce::var() };

    juce::ValueTree root ("root");
    root.setProperty ("int", -123456, nullptr)
        .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
        .setProperty ("double", 0.1, nullptr)
        .setProperty ("true", true, nullptr)
        .setProperty ("false", false, nullptr)
        .setProperty ("string", juce::String (juce::CharPointer_UTF8 ("na\xc3\xafve \xe2\x82\xac")), nullptr)
        .setProperty ("empty", juce::String(), nullptr)
        .setProperty ("binary", blob, nullptr)
        .setProperty ("array", list, nullptr)
        .setProperty ("void", juce::var(), nullptr);

    juce::ValueTree child ("child");
    child.setProperty ("value", 0.25, nullptr);
    child.appendChild (juce::ValueTree ("grandchild").setProperty ("tag", 7, nullptr), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("empty"), nullptr);
    return root;
}

/** A chain of trees depth levels deep, each with one child. */
juce::ValueTree makeChain (int depth)
{
    juce::ValueTree root ("level");
    // Both variables are handles: leaf moves down to each new node while root keeps the top. The
    // loop starts at 1 because the root is already the first level.
    auto leaf = root;
    for (int i = 1; i < depth; ++i)
    {
        juce::ValueTree next ("level");
        leaf.appendChild (next, nullptr);
        leaf = next;
    }
    return root;
}

juce::ValueTree read (const Bytes& bytes)
{
    return readTreeFromData (bytes.data(), bytes.size());
}

TEST (TreeReader, readsBackEveryValueTypeJuceWrites)
{
    const auto tree = makeRichTree();
    const auto bytes = toBytes (tree);

    const auto result = read (bytes);

    ASSERT_TRUE (result.isValid());
    EXPECT_TRUE (result.isEquivalentTo (tree));
    // Stricter than equivalence: writing the result again must also reproduce the order and the
    // encoding of the values.
    EXPECT_EQ (toBytes (result), bytes);

    // Compared by bytes: JUCE compares two empty blocks with memcmp on null.
    const auto withEmptyBinary = juce::ValueTree ("t").setProperty ("empty", juce::MemoryBlock(), nullptr);
    EXPECT_EQ (toBytes (read (toBytes (withEmptyBinary))), toBytes (withEmptyBinary));
}

TEST (TreeReader, ignoresBytesAfterTheTree)
{
    const auto tree = makeRichTree();
    auto bytes = toBytes (tree);
    // The format carries its own counts, so the reader knows where the tree ends without using the
    // size of the data.
    bytes.insert (bytes.end(), { 0xff, 0x85, 0x00, 0x12 });

    EXPECT_TRUE (read (bytes).isEquivalentTo (tree));
}

TEST (TreeReader, rejectsEveryTruncationOfAValidTree)
{
    const auto bytes = toBytes (makeRichTree());

    // Tries each shorter length, including zero, and stops before the full size, which is the
    // valid tree.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE (readTreeFromData (bytes.data(), size).isValid()) << "size " << size;
}

TEST (TreeReader, rejectsNullAndEmptyData)
{
    // The size claims 100 bytes, so it takes a look at the pointer itself to refuse this.
    EXPECT_FALSE (readTreeFromData (nullptr, 100).isValid());
    const std::uint8_t zero = 0;
    EXPECT_FALSE (readTreeFromData (&zero, 0).isValid());
    EXPECT_FALSE (readTreeFromData (&zero, 1).isValid()) << "an empty root type";
}

TEST (TreeReader, acceptsNestingUpToTheLimitOnly)
{
    const auto deepest = makeChain (TreeReaderLimits::maxDepth);
    EXPECT_TRUE (read (toBytes (deepest)).isEquivalentTo (deepest));
    EXPECT_FALSE (read (toBytes (makeChain (TreeReaderLimits::maxDepth + 1))).isValid());

    // Arrays in a property value are limited too. The loop wraps a void value in maxDepth + 1
    // arrays, although the tree around them is only one level deep.
    juce::var nested;
    for (int i = 0; i < TreeReaderLimits::maxDepth + 1; ++i)
        nested = juce::Array<juce::var> { nested };
    EXPECT_FALSE (read (toBytes (juce::ValueTree ("t").setProperty ("a", nested, nullptr))).isValid());
}

// Hand-made streams: "t" with one property "p" whose value bytes are given.
Bytes treeWithValue (const Bytes& value)
{
    // A count is a size byte followed by that many bytes, lowest first: {1, 1} is one and a lone 0
    // is zero. The top bit of the size byte negates it, so {0x81, 1} is minus one. The given value
    // must start with its length in this form, then a type marker that the length includes.
    Bytes bytes { 't', 0, 1, 1, 'p', 0 };
    std::copy (value.begin(), value.end(), std::back_inserter (bytes));
    bytes.push_back (0); // no children
    return bytes;
}

// A labelled stream, used for those that must be refused and, further down, for odd ones that must
// be accepted.
struct ForgedCase
{
    const char* what;
    Bytes bytes;
};

TEST (TreeReader, rejectsForgedCountsAndLengths)
{
    // Each stream breaks one rule. "more children than bytes" claims 20 children but holds a
    // single complete one, 'c', 0, 0, 0. "string longer than the data" states 0x01000000 bytes and
    // supplies three. "minus INT_MIN" negates 0x80000000, which has no positive counterpart in an
    // int. The overlong pair 0xc1, 0x8c decodes to 0x4c, the letter L, which needs just one byte.
    const std::vector<ForgedCase> cases {
        { "2^31-1 properties", { 't', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 } },
        { "2^31-1 children", { 't', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f } },
        { "more children than bytes", { 't', 0, 0, 1, 20, 'c', 0, 0, 0 } },
        { "negative property count", { 't', 0, 0x81, 1, 0 } },
        { "negative child count", { 't', 0, 0, 0x81, 1 } },
        { "minus INT_MIN", { 't', 0, 0x84, 0, 0, 0, 0x80, 0 } },
        { "size byte above 4", { 't', 0, 5, 1, 0, 0, 0, 0, 0 } },
        { "unterminated type", { 't', 'y', 'p', 'e' } },
        { "empty property name", { 't', 0, 1, 1, 0, 0, 0 } },
        { "empty child type", { 't', 0, 0, 1, 1, 0, 0, 0 } },
        { "binary longer than the data", treeWithValue ({ 4, 0xff, 0xff, 0xff, 0x7f, 8 }) },
        { "string longer than the data", treeWithValue ({ 4, 0, 0, 0, 1, 5, 'a', 0 }) },
        { "unknown marker longer than the data", treeWithValue ({ 2, 0, 1, 99 }) },
        { "array of 2^31-1 elements", treeWithValue ({ 1, 2, 7, 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "negative array count", treeWithValue ({ 1, 3, 7, 0x81, 1 }) },
        { "negative value length", treeWithValue ({ 0x81, 5 }) },
        { "int cut short", treeWithValue ({ 1, 1, 1, 0, 0 }) },
        { "double cut short", treeWithValue ({ 1, 1, 4, 0, 0, 0, 0, 0, 0 }) },
        { "string with broken UTF-8", treeWithValue ({ 1, 3, 5, 0xc3, 0 }) },
        // JUCE would write these back with the length of "tL" and "L".
        { "overlong UTF-8 in a type", { 't', 0xc1, 0x8c, 0, 0, 0 } },
        { "overlong UTF-8 in a string", treeWithValue ({ 1, 4, 5, 0xc1, 0x8c, 0 }) },
        // JUCE's reader would compare the two empty binary values through a
        // memcmp on null.
        { "property named twice, empty binaries", { 't', 0, 1, 2, 'p', 0, 1, 1, 8, 'p', 0, 1, 1, 8, 0 } },
        { "property named twice, apart", { 't', 0, 1, 3, 'p', 0, 1, 1, 2, 'q', 0, 0, 'p', 0, 1, 1, 3, 0 } },
    };

    for (const auto& c : cases)
    {
        // The check is called on its own and then through the reader, so the two cannot disagree
        // about a stream.
        EXPECT_FALSE (isWellFormedTreeData (c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_FALSE (read (c.bytes).isValid()) << c.what;
    }
}

TEST (TreeReader, readsHandMadeValuesAsJuceDoes)
{
    // An unknown marker with its payload is skipped and reads as void; an
    // int ignores its stated length, as in JUCE.
    const std::vector<ForgedCase> cases {
        { "unknown marker", treeWithValue ({ 1, 3, 99, 1, 2 }) },
        { "undefined", treeWithValue ({ 1, 1, 9 }) },
        { "int with a wrong length", treeWithValue ({ 1, 1, 1, 7, 0, 0, 0 }) },
        { "trailing bytes", [] { auto b = treeWithValue ({ 1, 1, 2 }); b.push_back (0xff); return b; }() },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.bytes);
        // Two invalid trees count as equivalent, so a stream refused by both readers would
        // otherwise pass the comparison below.
        ASSERT_TRUE (result.isValid()) << c.what;
        // JUCE's own reader supplies the expected tree. In the int case the length of 1 covers
        // just the marker, yet the four bytes after it are read and give 7.
        EXPECT_TRUE (result.isEquivalentTo (juce::ValueTree::readFromData (c.bytes.data(), c.bytes.size()))) << c.what;
    }
}

class TreeReaderFile : public ::testing::Test
{
protected:
    // Picks an unused file name without creating the file, and deletes whatever is there when the
    // test ends. Each test therefore starts with no file.
    juce::TemporaryFile temporary;
    // Must stay below temporary: members are initialized in declaration order and this one reads
    // the other.
    juce::File file = temporary.getFile();
};

TEST_F (TreeReaderFile, readsAWrittenTree)
{
    const auto tree = makeRichTree();
    const auto bytes = toBytes (tree);
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    juce::MemoryBlock data;
    ASSERT_TRUE (readFileData (file, data));
    EXPECT_EQ (data, juce::MemoryBlock (bytes.data(), bytes.size()));
    EXPECT_TRUE (readTreeFromFile (file).isEquivalentTo (tree));
}

TEST_F (TreeReaderFile, refusesMissingFilesFoldersAndOversizedFiles)
{
    juce::MemoryBlock data;
    // Has to run before the block below creates the file.
    EXPECT_FALSE (readFileData (file, data)) << "missing";
    EXPECT_FALSE (readFileData (file.getParentDirectory(), data)) << "a folder";

    {
        // The inner scope closes the stream, so everything is written out before the size is
        // checked.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        // Seeking to the limit and writing one byte there gives maxDataSize + 1 bytes, the
        // smallest file over the limit.
        ASSERT_TRUE (stream.setPosition ((juce::int64) TreeReaderLimits::maxDataSize));
        ASSERT_TRUE (stream.writeByte (0));
    }
    ASSERT_GT (file.getSize(), (juce::int64) TreeReaderLimits::maxDataSize);
    EXPECT_FALSE (readFileData (file, data)) << "too large";
    EXPECT_FALSE (readTreeFromFile (file).isValid());
}

TEST_F (TreeReaderFile, readsAnEmptyFileAsNoTree)
{
    ASSERT_TRUE (file.create().wasOk());
    juce::MemoryBlock data;
    // An empty file is read successfully as zero bytes; it is the parsing that then finds no tree.
    EXPECT_TRUE (readFileData (file, data));
    EXPECT_EQ (data.getSize(), 0u);
    EXPECT_FALSE (readTreeFromFile (file).isValid());
}

} // namespace
} // namespace Quenwick
