// Image collections: each record of collections of 25 000 to 100 000 records looked up by file with
// FindFileName (through the file index), whole path and name part, next to the plain scan that walks the
// records in list order (timed over a sample of 2000 look-ups); and ReSort by file name and by photo date.
// Every sampled answer of the index is checked against the scan. Per look-up, the index stays flat while the
// scan grows with the count.
// Usage: brs_bench_collections [largest count]
#include "model/uWallSched_Collections.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace brs;

namespace {

double Milliseconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The plain scan: the first record in list order that is the file.
TImageItem* Scan(TImageItems* Items, const QString& FileName, bool FullPath)
{
    for (int i = 0; i < Items->Count(); ++i)
        if (TImageItems::MatchesFile(*Items->Items(i), FileName, mtFixed, QString(), 0, FullPath)) return Items->Items(i);
    return nullptr;
}

// n records in 200 folders, listed in a shuffled order; each folder holds IMG_00001.JPG and so on, so name
// parts repeat across folders.
void Fill(TImageCollection& Collection, int n)
{
    std::mt19937 random(2026);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) {
        TImageItem* item = Collection.Items()->Add();
        item->FileName = QStringLiteral("/photos/%1/IMG_%2.JPG").arg(i % 200, 3, 10, QLatin1Char('0')).arg(i / 200, 5, 10, QLatin1Char('0'));
        item->SetPhotoDate(38000 + (random() % 100000) / 10.0);
    }
}

void Lookups(int n)
{
    TOwnedPtr<TImageCollections> list(NewObject<TImageCollections>());
    TImageCollection* c = list->Add();
    Fill(*c, n);
    TImageItems* items = c->Items();
    QStringList names;
    for (int i = 0; i < n; ++i) names << items->Items(i)->FileName;

    for (const bool full : {true, false}) {
        QElapsedTimer t;
        t.start();
        (void)c->FindFileName(names[0], mtFixed, QString(), 0, full, false);  // the index is built on first use
        const double buildMs = Milliseconds(t);
        t.start();
        int found = 0;
        for (const QString& name : names) found += c->FindFileName(name, mtFixed, QString(), 0, full, false) ? 1 : 0;
        const double indexMs = Milliseconds(t);

        const int sample = std::min(n, 2000);
        std::mt19937 random(7);
        std::vector<QString> picked;
        for (int i = 0; i < sample; ++i) picked.push_back(names[int(random() % n)]);
        int differ = 0;
        t.start();
        std::vector<TImageItem*> scanned;
        for (const QString& name : picked) scanned.push_back(Scan(items, name, full));
        const double scanMs = Milliseconds(t);
        for (int i = 0; i < sample; ++i)
            differ += c->FindFileName(picked[i], mtFixed, QString(), 0, full, false) != scanned[i] ? 1 : 0;

        const double indexUs = indexMs * 1000 / n;
        const double scanUs = scanMs * 1000 / sample;
        std::printf("%7d records, %-10s: index %8.3f us per look-up (%d found, first use %6.1f ms) | scan %9.1f us "
                    "per look-up | scan / index %8.0f | %s\n",
                    n, full ? "whole path" : "name part", indexUs, found, buildMs, scanUs, scanUs / indexUs,
                    differ ? qPrintable(QStringLiteral("%1 answers differ").arg(differ)) : "same answers");
    }

    for (const TCollectionSort sort : {csFileName, csPhotoDate}) {
        c->LastSort = sort;
        c->LastSortOrder = sort == csPhotoDate ? stDescending : stAscending;
        QElapsedTimer t;
        t.start();
        c->ReSort();
        const double ms = Milliseconds(t);
        bool sorted = true;
        for (int i = 1; i < items->Count() && sorted; ++i)
            sorted = sort == csFileName ? items->Items(i - 1)->FileName.toUpper() <= items->Items(i)->FileName.toUpper()
                                        : items->Items(i - 1)->CleanExifPhotoDate() >= items->Items(i)->CleanExifPhotoDate();
        std::printf("%7d records, ReSort by %-10s: %8.1f ms | %s\n", n, sort == csFileName ? "file name" : "photo date",
                    ms, sorted ? "in order" : "NOT IN ORDER");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
    for (const int n : {largest / 4, largest / 2, largest}) Lookups(n);
    return 0;
}
