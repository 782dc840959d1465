#pragma once

// Writes a tree in JUCE's binary value-tree format (what the plug-in reads
// as a host chunk) without JUCE, so that the host tests can hand the
// plug-in a state of their own making: a node is its type name, its
// properties (int, double or string) and its children.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Quenwick::HostTest
{

struct TreeNode
{
    using Value = std::variant<int, double, std::string>;

    std::string type;
    std::vector<std::pair<std::string, Value>> properties;
    std::vector<TreeNode> children;
};

class TreeBytes
{
public:
    static std::vector<char> of (const TreeNode& root)
    {
        TreeBytes writer;
        writer.node (root);
        return writer.bytes;
    }

private:
    // A count: one byte holding the number of little-endian bytes that follow.
    void compressedInt (int value)
    {
        auto magnitude = (std::uint32_t) value;
        std::vector<char> digits;
        for (; magnitude > 0; magnitude >>= 8)
            digits.push_back ((char) (magnitude & 0xff));
        bytes.push_back ((char) digits.size());
        bytes.insert (bytes.end(), digits.begin(), digits.end());
    }

    void littleEndian (std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i, value >>= 8)
            bytes.push_back ((char) (value & 0xff));
    }

    void text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
    }

    // A value: its size, a type marker (1 int, 4 double, 5 string), the data.
    void value (const TreeNode::Value& v)
    {
        if (const auto* i = std::get_if<int> (&v))
        {
            compressedInt (5);
            bytes.push_back (1);
            littleEndian ((std::uint32_t) *i, 4);
        }
        else if (const auto* d = std::get_if<double> (&v))
        {
            std::uint64_t raw;
            static_assert (sizeof (raw) == sizeof (double));
            std::memcpy (&raw, d, sizeof raw);
            compressedInt (9);
            bytes.push_back (4);
            littleEndian (raw, 8);
        }
        else
        {
            const auto& s = std::get<std::string> (v);
            compressedInt ((int) s.size() + 2);
            bytes.push_back (5);
            text (s);
        }
    }

    void node (const TreeNode& n)
    {
        text (n.type);
        compressedInt ((int) n.properties.size());
        for (const auto& [name, v] : n.properties)
        {
            text (name);
            value (v);
        }
        compressedInt ((int) n.children.size());
        for (const auto& child : n.children)
            node (child);
    }

    std::vector<char> bytes;
};

} // namespace Quenwick::HostTest
