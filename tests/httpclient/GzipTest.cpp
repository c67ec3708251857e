// The gzip coder: round trips of awkward sizes, streams split across calls, undecodable input,
// the file variants and the bound on decoded output.
#include "httpclient/NXDataCompressor.h"
#include "httpclient/NXDataDecompressor.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Such data hardly
// compresses, which keeps the packed size close to the input size and makes both directions handle
// large buffers.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// Failure is reported but not fatal, since the function returns a value; the caller then goes on
// with an empty array. Not for empty input, for which compressData() gives no result.
QByteArray gzip(const QByteArray& data)
{
    NXHTTPErrorPtr error;
    std::optional<QByteArray> compressed = NXDataCompressor::compressData(data, &error);
    EXPECT_TRUE(compressed) << (error ? qPrintable(error->localizedDescription()) : "");
    return compressed.value_or(QByteArray());
}

// The assertions end only this helper and not the calling test. Existing content is replaced,
// because opening with WriteOnly truncates the file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened and an empty file both give an empty array, so a test that must
// tell them apart checks for existence as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Gzip, AbcRoundTripStartsWithTheGzipMagic)
{
    const QByteArray compressed = gzip("abc");
    // Guards the two index accesses that follow.
    ASSERT_GE(compressed.size(), 2);
    EXPECT_EQ(uint8_t(compressed[0]), 0x1f);
    EXPECT_EQ(uint8_t(compressed[1]), 0x8b);
    NXHTTPErrorPtr error;
    // The result is an optional; one without a value never equals the expected bytes, so this also
    // checks that decoding succeeded.
    EXPECT_EQ(NXDataDecompressor::uncompressData(compressed, &error), QByteArray("abc"));
    EXPECT_FALSE(error);
}

TEST(Gzip, AwkwardSizesRoundTrip)
{
    // One byte starts with no room at all; 262144 multiples are the file chunk size.
    for (const qsizetype size : {qsizetype(1), qsizetype(2), qsizetype(262144),
                                 qsizetype(2 * 262144), qsizetype(5 * 1024 * 1024)}) {
        SCOPED_TRACE(size);
        const QByteArray data = randomBytes(size);
        NXHTTPErrorPtr error;
        EXPECT_EQ(NXDataDecompressor::uncompressData(gzip(data), &error), data);
        EXPECT_FALSE(error);
    }
}

TEST(Gzip, EmptyInputIsNoResultAndNoError)
{
    NXHTTPErrorPtr error;
    // No value does not by itself mean failure. A caller has to look at the error too, which stays
    // null for empty input in both directions.
    EXPECT_FALSE(NXDataCompressor::compressData(QByteArray(), &error));
    EXPECT_FALSE(NXDataDecompressor::uncompressData(QByteArray(), &error));
    EXPECT_FALSE(error);
}

TEST(Gzip, HighlyCompressibleDataDecodesWhole)
{
    // 20 MB of zeros compress about a thousandfold: the output must grow fast enough and whole.
    const QByteArray zeros(20 * 1024 * 1024, '\0');
    const QByteArray compressed = gzip(zeros);
    // 20 MiB into less than 100 KiB asks for a ratio of at least about 205, well within what
    // deflate reaches on zeros.
    EXPECT_LT(compressed.size(), 100 * 1024);
    EXPECT_EQ(NXDataDecompressor::uncompressData(compressed, nullptr), zeros);
}

TEST(Gzip, AStreamSplitIntoTwoCallsEqualsOneCall)
{
    // The random half stays near its full size while the repeated half shrinks to almost nothing.
    // The middle of the packed stream therefore lies in the random data, and the second call still
    // has to expand the long run.
    const QByteArray data = randomBytes(100000) + QByteArray(100000, 'x');
    const QByteArray compressed = gzip(data);
    // The cuts fall inside the two-byte magic, right after gzip's fixed 10-byte header, in the
    // middle of the data, and before the last byte of the trailer.
    for (const qsizetype split : {qsizetype(1), qsizetype(10), compressed.size() / 2,
                                  compressed.size() - 1}) {
        SCOPED_TRACE(split);
        // The decompressor carries state from call to call, so each split needs a new one.
        auto decompressor = NXDataDecompressor::decompressor();
        ASSERT_TRUE(decompressor);
        NXHTTPErrorPtr error;
        std::optional<QByteArray> first
            = decompressor->uncompressBytes(compressed.constData(), size_t(split), &error);
        std::optional<QByteArray> second = decompressor->uncompressBytes(
            compressed.constData() + split, size_t(compressed.size() - split), &error);
        // With a split of 1 the first call has nothing to decode yet. It must still return a
        // value, an empty one, because no value would signal failure.
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*first + *second, data);
        EXPECT_TRUE(decompressor->streamEnded());
    }
}

TEST(Gzip, CompressingChunkByChunkMakesOneStream)
{
    auto compressor = NXDataCompressor::compressor();
    ASSERT_TRUE(compressor);
    const QByteArray data = randomBytes(70000);
    QByteArray compressed;
    for (qsizetype offset = 0; offset < data.size(); offset += 9000) {
        const qsizetype length = std::min<qsizetype>(9000, data.size() - offset);
        // True for the final piece only, which finishes the stream. With 70000 bytes there are
        // seven pieces of 9000, and the eighth, of 7000 bytes at offset 63000, is the last.
        const bool last = offset + length == data.size();
        std::optional<QByteArray> part = compressor->compressBytes(
            data.constData() + offset, size_t(length), nullptr, last);
        ASSERT_TRUE(part);
        compressed += *part;
    }
    EXPECT_EQ(NXDataDecompressor::uncompressData(compressed, nullptr), data);
}

TEST(Gzip, DataThatIsNotGzipFailsWithTheDataErrorCode)
{
    NXHTTPErrorPtr error;
    EXPECT_FALSE(NXDataDecompressor::uncompressData("this is plain text, not gzip", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("NXHTTPRequestErrorDomain"));
    // The outer error has the client's own code for compression trouble, while the coder's raw
    // code, -3, appears in the text and in the underlying error.
    EXPECT_EQ(error->code(), 11);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Decompression of data failed with code -3"));
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code(), -3);
}

TEST(Gzip, TheOutputLimitStopsAnExpandingBody)
{
    const QByteArray compressed = gzip(QByteArray(8 * 1024 * 1024, 'a'));
    NXHTTPErrorPtr error;
    // 8 MiB against a limit of 1 MiB. The result is no value at all, not the first megabyte.
    EXPECT_FALSE(NXDataDecompressor::uncompressData(compressed, &error, 1024 * 1024));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 11);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("1048576")));

    // Exactly at the limit is fine.
    error.reset();
    EXPECT_EQ(NXDataDecompressor::uncompressData(gzip(QByteArray(1000, 'b')), &error, 1000),
              QByteArray(1000, 'b'));
    EXPECT_FALSE(error);

    // The bound counts across chunks of one stream.
    auto decompressor = NXDataDecompressor::decompressor();
    // Set before any data is fed, so the whole stream counts against it: 150000 decoded bytes
    // against 100000.
    decompressor->setMaximumOutputLength(100000);
    const QByteArray two = gzip(QByteArray(150000, 'c'));
    const qsizetype half = two.size() / 2;
    std::optional<QByteArray> first = decompressor->uncompressBytes(two.constData(), size_t(half),
                                                                    &error);
    std::optional<QByteArray> second = decompressor->uncompressBytes(
        two.constData() + half, size_t(two.size() - half), &error);
    // The run of equal bytes packs so tightly that the test does not fix which half crosses the
    // limit; it asks only that the two calls do not both succeed.
    EXPECT_FALSE(first && second);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 11);
}

TEST(Gzip, FilesRoundTripAtChunkBoundaries)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source"));
    const QString packed = folder.filePath(QStringLiteral("packed.gz"));
    const QString unpacked = folder.filePath(QStringLiteral("unpacked"));
    // A whole multiple of the 262144-byte chunk never gives a short read: the stream must still
    // be finished.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(262144),
                                 qsizetype(2 * 262144), qsizetype(300000)}) {
        SCOPED_TRACE(size);
        const QByteArray data = randomBytes(size);
        writeFile(source, data);
        NXHTTPErrorPtr error;
        ASSERT_TRUE(NXDataCompressor::compressDataFromFile(source, packed, &error));
        auto decompressor = NXDataDecompressor::decompressor();
        const QByteArray compressed = readFile(packed);
        std::optional<QByteArray> decoded = decompressor->uncompressBytes(
            compressed.constData(), size_t(compressed.size()), &error);
        // Shows that the file variant wrote the end of the stream. This holds for size 0 as well:
        // an empty file still becomes a complete gzip stream, unlike empty data passed to
        // compressData().
        EXPECT_TRUE(decompressor->streamEnded());
        EXPECT_EQ(decoded.value_or(QByteArray()), data);
        ASSERT_TRUE(NXDataDecompressor::uncompressDataFromFile(packed, unpacked, &error));
        // The same output path is used for every size. The last one, 300000, is shorter than the
        // 524288 before it, so leftover bytes of the earlier file would show up here.
        EXPECT_EQ(readFile(unpacked), data);
        EXPECT_FALSE(error);
    }
}

TEST(Gzip, AMissingSourceFileFailsAndLeavesAnEmptyDestination)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing"));
    const QString destination = folder.filePath(QStringLiteral("out"));
    // Old content is put there so that the check below can tell an emptied destination from one
    // left alone.
    writeFile(destination, "old contents");
    NXHTTPErrorPtr error;
    EXPECT_FALSE(NXDataCompressor::compressDataFromFile(missing, destination, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 11);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Compression of %1 failed the file does not exist").arg(missing));
    // Needed beside the next check, because readFile() returns an empty array for a missing file
    // too.
    EXPECT_TRUE(QFile::exists(destination));
    EXPECT_TRUE(readFile(destination).isEmpty());

    // The error from the first call is passed in again without a reset; the new text shows that a
    // later failure replaces it.
    EXPECT_FALSE(NXDataDecompressor::uncompressDataFromFile(missing, destination, &error));
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Decompression of %1 failed the file does not exist").arg(missing));

    // A destination that cannot be created.
    EXPECT_FALSE(NXDataCompressor::compressDataFromFile(
        missing, folder.filePath(QStringLiteral("no/such/folder/out")), &error));
    // The source is missing here as well, so this text shows that the destination is tried first.
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("we were to create a file")));
}

TEST(Gzip, AFileThatDecodesBeyondTheLimitFails)
{
    QTemporaryDir folder;
    const QString packed = folder.filePath(QStringLiteral("bomb.gz"));
    // Packs 4 MiB, 64 times the limit given below, into a small file, so only the decoded size can
    // trigger the failure.
    writeFile(packed, gzip(QByteArray(4 * 1024 * 1024, '\0')));
    NXHTTPErrorPtr error;
    EXPECT_FALSE(NXDataDecompressor::uncompressDataFromFile(
        packed, folder.filePath(QStringLiteral("out")), &error, 65536));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 11);
}
