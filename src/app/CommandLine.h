#pragma once

#include "fields/RecordKind.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovaro {

// The exit statuses of the command line.
inline constexpr int ExitDone = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitBadArguments = 2;

// What the arguments ask for.
//   tovaro [FOLDER]
//   tovaro --import FILE... [FOLDER]
//   tovaro --export FILE [FOLDER] [--kind Person|Place|Item|Action|all]
//   tovaro --help | --version
struct CommandLine
{
    enum class Action { Run, Help, Version, Import, Export, Invalid };

    Action action = Action::Run;
    // Where to work, "~" taken from the home folder; empty for the current folder.
    QString folder;
    // The files to import, or the one file to export to.
    QStringList files;
    // What an export writes: all four kinds unless told.
    QList<RecordKind> kinds = allRecordKinds();
    // For Invalid: one line saying what is wrong.
    QString error;

    // isFolder tells whether a path names an existing folder: the last file of
    // --import is the folder when it is one, or when its name is of no format
    // that can be imported.
    static CommandLine parse(const QStringList &arguments, const QString &homeDir,
                             const std::function<bool(const QString &)> &isFolder);
};

QString usageText();
// "Tovaro 1.6 (build ...)": the program's version and the build's.
QString versionText();

// False when the program would find no display to open its windows on:
// neither DISPLAY nor WAYLAND_DISPLAY is set, and QT_QPA_PLATFORM names no
// platform that needs none (offscreen, minimal and the like).
bool displayAvailable(const QProcessEnvironment &environment);
QString noDisplayMessage();

// Makes the folder, with its parents, when it is missing, and proves that it
// can be written. Nothing when it can be worked in; else one line saying why
// not, with nothing made.
std::optional<QString> prepareFolder(const QString &folder);

} // namespace tovaro
