// What a peer tool reads of a file, as tag to its values, and the tags two readings differ in: the witnesses
// of the metadata edit tests (exiftool's listing read here, exiv2's parsed by the tests that run it).
#pragma once

#include "testing/PeerTool.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace brs::test {

using TReading = QMap<QString, QStringList>;  // tag to its values, in order

// exiftool -a -G1 -s -n of File: "Group:Tag" to its values, without the file's own facts (the groups System,
// File, ExifTool and Composite) and what LeftOut names, a group ("JFIF:") or a tag ("XMP-x:XMPToolkit").
inline TReading ExiftoolTags(const QString& File, const QStringList& LeftOut = {})
{
    static const QRegularExpression line(QStringLiteral(R"(^\[([^\]]+)\]\s+(\S+)\s*:\s?(.*)$)"));
    QStringList groups{QStringLiteral("System:"), QStringLiteral("File:"), QStringLiteral("ExifTool:"),
                       QStringLiteral("Composite:")};
    QStringList tags;
    for (const QString& left : LeftOut) (left.endsWith(QLatin1Char(':')) ? groups : tags) << left;
    TReading reading;
    const QString text = QString::fromUtf8(RunPeerTool(
        QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), QStringLiteral("-n"), File}));
    for (const QString& row : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const auto m = line.match(row); m.hasMatch()) {
            const QString key = m.captured(1) + QLatin1Char(':') + m.captured(2);
            if (tags.contains(key) || std::any_of(groups.begin(), groups.end(), [&](const QString& G) { return key.startsWith(G); }))
                continue;
            reading[key] << m.captured(3);
        }
    return reading;
}

// The tags whose values differ between the readings (or that one of them lacks), sorted.
inline QStringList ChangedKeys(const TReading& Before, const TReading& After)
{
    QStringList keys = Before.keys() + After.keys();
    keys.removeDuplicates();
    QStringList changed;
    for (const QString& key : keys)
        if (Before.value(key) != After.value(key)) changed << key;
    changed.sort();
    return changed;
}

}  // namespace brs::test
