/*
 * Checks MD5 and Base64 against fixed input and output pairs, through both the byte and the UTF-16
 * overloads. Base64 is also run in both directions, then given input that the decoder must
 * tolerate or refuse.
 */
#include "platform/codec/Digest.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::codec;

TEST(Md5, Rfc1321TestSuite) {
    struct {
        const char* in;
        const char* hex;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite) EXPECT_EQ(md5Hex(std::string_view(c.in)), c.hex) << c.in;
    // The raw digest is 16 bytes even for empty input; the hex form above has two characters per
    // byte.
    EXPECT_EQ(md5(std::span<const uint8_t>()).size(), 16u);
    // Text is digested as UTF-8.
    EXPECT_EQ(md5Hex(StringView(u"abc")), u"900150983cd24fb0d6963f7d28e17f72");
}

TEST(Base64, Rfc4648Section10Vectors) {
    struct {
        const char* plain;
        const char* encoded;
    } vectors[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        std::string_view plain(v.plain);
        Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(base64Encode(bytes), v.encoded);
        auto back = base64Decode(std::string_view(v.encoded));
        ASSERT_TRUE(back.has_value()) << v.encoded;
        EXPECT_EQ(*back, bytes);
    }
}

TEST(Base64, BinaryAndLenientOrRefusedInput) {
    Bytes all(256);
    // Covers each byte value once, including zero and those above 127.
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    std::string enc = base64Encode(all);
    EXPECT_EQ(enc.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(*base64Decode(std::string_view(enc)), all);

    EXPECT_EQ(*base64Decode(std::string_view("Zm9v\r\nYmFy")), (Bytes{'f', 'o', 'o', 'b', 'a', 'r'}));
    EXPECT_EQ(*base64Decode(std::string_view("Zg")), (Bytes{'f'}));  // padding left off
    EXPECT_EQ(*base64Decode(StringView(u"Zm8=")), (Bytes{'f', 'o'}));
    // In turn: a lone character, which carries 6 bits and cannot fill a byte; too little padding;
    // too much; a foreign character; data after the padding; padding in front; and the URL-safe
    // alphabet.
    for (const char* bad : {"Z", "Zg=", "Zg===", "Zm9v!", "Zg==Zg==", "=Zg", "Zm-_"})
        EXPECT_FALSE(base64Decode(std::string_view(bad)).has_value()) << bad;
    // The valid first group does not rescue the rest: the whole input is refused.
    EXPECT_FALSE(base64Decode(StringView(u"Zm9vسلام")).has_value());
}
