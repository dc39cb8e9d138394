#pragma once

#include <QString>

namespace tovaro::bench {

struct GeneratorSize
{
    int recordsPerKind = 100000;
    int links = 400000;
};

// Writes a new database at path holding records of every kind with values
// like a user's, and links spread over the ten link tables, a quarter of the
// same-kind ones hierarchy relations. One transaction; the same file every run.
void GenerateDatabase(const QString &path, GeneratorSize size = {});

// The path of a generated file of that name and size. It is kept in
// TOVARO_BENCH_DIR when that is set, and generated there only when missing
// (a million records of each kind take minutes to write); otherwise it is
// written once into a folder of this run's own.
QString KeptDatabase(const QString &name, GeneratorSize size = {});

} // namespace tovaro::bench
