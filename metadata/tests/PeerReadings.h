// What a peer tool reads of a file, as tag to its values, and the tags two readings differ in: the witnesses
// of the metadata edit tests (exiftool's and exiv2's listings, parsed by the tests that run them).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace brs::test {

using TReading = QMap<QString, QStringList>;  // tag to its values, in order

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
