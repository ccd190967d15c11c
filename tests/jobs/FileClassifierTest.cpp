/*
 * Checks the file classifier's name tests, the firmware signature check and FolderOf. Extensions
 * match only in all-lower or all-upper case: .bin and .BIN count as firmware while .Bin does not,
 * and a bare "jpg" without a dot, or a folder path, matches nothing. A signature passes with the
 * model name from byte 1 and byte 31 zero; FolderOf drops the last path part and its slash, giving
 * an empty string when there is no folder.
 */
#include "jobs/FileClassifier.h"

#include <gtest/gtest.h>

#include <cstring>

namespace revazavu {
namespace {

TEST(FileClassifierTest, ExtensionsAreComparedCaseSensitively) {
    struct Case {
        const char* path;
        bool firmware, picture, mpeg, dvd;
    };
    const Case cases[] = {
        {"/m/a.bin", true, false, false, false},      {"/m/a.BIN", true, false, false, false},
        {"/m/a.Bin", false, false, false, false},     {"/m/photo.JPG", false, true, false, false},
        {"/m/photo.Jpg", false, false, false, false}, {"/m/p.jpeg", false, true, false, false},
        {"/m/p.BMP", false, true, false, false},      {"/m/p.gif", false, true, false, false},
        {"/m/c.MPEG", false, false, true, false},     {"/m/c.Mpg", false, false, false, false},
        {"/m/d.rom", false, false, false, true},      {"/m/d.ROM", false, false, false, true},
        {"/m/jpg", false, false, false, false},       {"/m/", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsFirmwareCandidate(c.path), c.firmware);
        EXPECT_EQ(IsPictureName(c.path), c.picture);
        EXPECT_EQ(IsMpegName(c.path), c.mpeg);
        EXPECT_EQ(IsDvdName(c.path), c.dvd);
    }
}

TEST(FileClassifierTest, FirmwareSignature) {
    std::array<uint8_t, 32> head{};
    std::memcpy(head.data() + 1, "DADIRE-MODEL", 12);
    EXPECT_TRUE(HasFirmwareSignature(head));
    // A nonzero last byte fails the signature.
    head[31] = 'x';
    EXPECT_FALSE(HasFirmwareSignature(head));
    head[31] = 0;
    // A lower-case first letter fails it too.
    head[1] = 'd';
    EXPECT_FALSE(HasFirmwareSignature(head));
    EXPECT_EQ(FolderOf("/home/u/Music/a.mp3"), "/home/u/Music");
    EXPECT_EQ(FolderOf("a.mp3"), "");
}

} // namespace
} // namespace revazavu
