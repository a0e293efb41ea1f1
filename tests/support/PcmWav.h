#pragma once
// A test's 16-bit PCM WAV: interleaved samples behind a plain RIFF header; the
// test fails where the file cannot be opened.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QString>

#include <vector>

inline void writePcm16Wav(const QString& path, const std::vector<qint16>& pcm, int rate, int channels = 1)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(pcm.size() * 2);
    f.write("RIFF");
    s << quint32(36 + bytes);
    f.write("WAVEfmt ");
    s << quint32(16) << quint16(1) << quint16(channels) << quint32(rate) << quint32(rate * channels * 2)
      << quint16(channels * 2) << quint16(16);
    f.write("data");
    s << bytes;
    for (qint16 v : pcm)
        s << v;
}
