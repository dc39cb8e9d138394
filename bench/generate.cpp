/*
 * Command-line tool that generates a database at a path where nothing exists yet, flushes it to
 * disk and prints size and time. It exits with 2 for wrong arguments and with 1 if the file exists
 * or cannot be written.
 */
#include "Generator.h"

#include "data/DbError.h"
#include "data/FileOps.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

// tovaro_generate FILE RECORDS_PER_KIND: writes the benchmarks' database, with
// four links per record of a kind, for measuring the real program on it.
int main(int argc, char **argv)
{
    bool ok = false;
    // With a wrong argument count ok stays false, so the usage text is shown.
    const int records = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt(&ok) : 0;
    if (!ok || records < 1) {
        std::fprintf(stderr, "usage: %s FILE RECORDS_PER_KIND\n", argc > 0 ? argv[0] : "tovaro_generate");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "%s exists already; it is not overwritten\n", argv[1]);
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        // 1,000 records per kind make 4,000 links.
        tovaro::bench::GenerateDatabase(path, {records, 4 * records});
        tovaro::fileops::syncFile(path);
    } catch (const tovaro::DbError &e) {
        // A partial file would make the next attempt fail the existence check.
        QFile::remove(path);
        std::fprintf(stderr, "%s could not be written: %s\n", argv[1], qPrintable(e.message()));
        return 1;
    }
    std::printf("Generated %s: %d records of each kind, %.1f MB in %.1f s\n", argv[1], records,
                QFileInfo(path).size() / 1e6, timer.elapsed() / 1e3);
    return 0;
}
