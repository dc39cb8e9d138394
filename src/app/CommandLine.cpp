/*
 * Turns the program's arguments into one checked CommandLine, and holds the texts and start-up
 * tests that go with it. CommandLine::parse first sorts the arguments into options and positional
 * ones in a single pass, then judges them by the chosen mode; a bad argument comes back as an
 * Invalid command with its message, not as an exception. The folder it gives may be empty or not
 * exist yet: prepareFolder, called later, makes it or tells what stands in the way.
 * displayAvailable decides from the environment it is handed alone.
 */
#include "app/CommandLine.h"

#include "exchange/Exchange.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tovaro {

using namespace Qt::StringLiterals;

namespace {

CommandLine invalid(const QString &error)
{
    CommandLine command;
    command.action = CommandLine::Action::Invalid;
    command.error = error;
    return command;
}

// A desktop entry cannot expand "~" itself.
QString expandHome(const QString &folder, const QString &homeDir)
{
    // A lone "~" or a leading "~/" is replaced: with the home folder /home/u, "~/data" gives
    // /home/u/data. A form such as "~other/data" comes back as it is.
    if (folder == u"~"_s)
        return homeDir;
    if (folder.startsWith(u"~/"_s))
        return QDir(homeDir).filePath(folder.mid(2));
    return folder;
}

// Matches without regard to case, so "person" gives a list of Person alone. An unknown or empty
// text gives nullopt, not an empty list, so that parse can refuse it instead of exporting no
// records.
std::optional<QList<RecordKind>> kindsNamed(const QString &text)
{
    if (text.compare(u"all"_s, Qt::CaseInsensitive) == 0)
        return allRecordKinds();
    for (RecordKind kind : allRecordKinds())
        if (text.compare(kindName(kind), Qt::CaseInsensitive) == 0)
            return QList<RecordKind>{kind};
    return std::nullopt;
}

QString noFormatError(const QString &file)
{
    return u"%1 is no vCard (.vcf), iCalendar (.ics) or CSV (.csv) file"_s.arg(file);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool canWrite(const QString &folder)
{
    // Making an entry in a folder takes both the write and the search permission. A failing access
    // leaves its reason in errno, so systemError has to be called before another system call
    // overwrites it.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QString &homeDir,
                               const std::function<bool(const QString &)> &isFolder)
{
    bool help = false;
    bool version = false;
    std::optional<Action> mode;
    std::optional<QString> kindText;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // A lone "-" is positional, and so is what follows "--": the arguments "-- -data" name the
        // folder "-data".
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-"_s) {
            positional << arg;
        } else if (arg == u"--"_s) {
            optionsEnded = true;
        } else if (arg == u"--help"_s || arg == u"-h"_s) {
            help = true;
        } else if (arg == u"--version"_s || arg == u"-v"_s) {
            version = true;
        } else if (arg == u"--import"_s || arg == u"--export"_s) {
            const Action asked = arg == u"--import"_s ? Action::Import : Action::Export;
            if (mode && *mode != asked)
                return invalid(u"--import and --export cannot be given together"_s);
            mode = asked;
        } else if (arg == u"--kind"_s) {
            if (i + 1 == arguments.size())
                return invalid(u"--kind needs Person, Place, Item, Action or all"_s);
            // Takes the next argument as it stands, even one that starts with a dash, and moves i
            // past it so that it is not read again.
            kindText = arguments.at(++i);
        } else if (arg.startsWith(u"--kind="_s)) {
            kindText = arg.mid(7);
        } else {
            return invalid(u"unknown option %1"_s.arg(arg));
        }
    }

    CommandLine command;
    // Help, then version, win over faults found from here on, such as too few files; an unknown
    // option has already returned from the loop, even beside --help.
    if (help) {
        command.action = Action::Help;
        return command;
    }
    if (version) {
        command.action = Action::Version;
        return command;
    }
    // A null QString compares equal to an empty one, so this finds "" as a quoted, unset shell
    // variable passes it. Let through, it would stand for the current folder.
    if (positional.contains(QString()))
        return invalid(u"an empty FOLDER or FILE"_s);
    // With no mode given the empty optional differs from Export too, so --kind alone is refused as
    // well.
    if (kindText && mode != Action::Export)
        return invalid(u"--kind goes with --export"_s);

    switch (mode.value_or(Action::Run)) {
    case Action::Run:
        if (positional.size() > 1)
            return invalid(u"one FOLDER at most, not %1 (%2)"_s.arg(positional.size()).arg(positional.join(u' ')));
        command.folder = positional.value(0);
        break;
    case Action::Import: {
        if (!positional.isEmpty()) {
            const QString &last = positional.last();
            // For "a.vcf data" the last argument has no known format, so data becomes the folder
            // and a.vcf the file. For "a.vcf b.ics" both stay files unless b.ics is an existing
            // folder. A lone "data" is taken as the folder, which leaves no file and ends in the
            // error below.
            if (isFolder(expandHome(last, homeDir)) || !exchangeFormatOf(last))
                command.folder = positional.takeLast();
        }
        if (positional.isEmpty())
            return invalid(u"--import needs a file to import"_s);
        for (const QString &file : std::as_const(positional))
            if (!exchangeFormatOf(file))
                return invalid(noFormatError(file));
        command.action = Action::Import;
        command.files = positional;
        break;
    }
    case Action::Export:
        if (positional.isEmpty())
            return invalid(u"--export needs the file to write"_s);
        if (positional.size() > 2)
            return invalid(u"--export takes one FILE and one FOLDER at most, not %1"_s.arg(positional.join(u' ')));
        if (!exchangeFormatOf(positional.first()))
            return invalid(noFormatError(positional.first()));
        if (kindText) {
            const std::optional<QList<RecordKind>> kinds = kindsNamed(*kindText);
            if (!kinds)
                return invalid(u"--kind %1 is none of Person, Place, Item, Action and all"_s.arg(*kindText));
            command.kinds = *kinds;
        }
        command.action = Action::Export;
        command.files = {positional.first()};
        command.folder = positional.value(1);
        break;
    // mode holds nothing but Import or Export, so these cases are not reached; they complete the
    // enum.
    case Action::Help:
    case Action::Version:
    case Action::Invalid:
        break;
    }
    command.folder = expandHome(command.folder, homeDir);
    return command;
}

QString usageText()
{
    // Repeats by hand what parse accepts and what the Exit constants mean; a change to either has
    // to be made here too.
    return u"Usage: tovaro [FOLDER]\n"
           u"       tovaro --import FILE... [FOLDER]\n"
           u"       tovaro --export FILE [FOLDER] [--kind Person|Place|Item|Action|all]\n"
           u"       tovaro --help | --version\n"
           u"\n"
           u"Tovaro keeps its database, Tovaro.Mdb, in FOLDER, or in the current folder\n"
           u"when none is given. A missing FOLDER is made; \"~/\" at its start stands for\n"
           u"the home folder.\n"
           u"\n"
           u"  --import FILE...  import vCard (.vcf), iCalendar (.ics) and CSV (.csv)\n"
           u"                    files into the database and print what was imported\n"
           u"  --export FILE     export the records to FILE, in the format its name\n"
           u"                    ends in, and print what was exported\n"
           u"  --kind KIND       what --export writes: Person, Place, Item, Action\n"
           u"                    or all (the default)\n"
           u"  -h, --help        print this help\n"
           u"  -v, --version     print the version\n"
           u"\n"
           u"--import and --export open no window and need no display. Exit status:\n"
           u"0 done; 1 no display for the windows, Tovaro running in FOLDER, or a file\n"
           u"or the database failed; 2 a bad argument, or a FOLDER that cannot be made\n"
           u"or written.\n"_s;
}

QString versionText()
{
    return u"Tovaro %1 (build %2)"_s.arg(QString::fromLatin1(TOVARO_VERSION),
                                         QString::fromLatin1(TOVARO_BUILD_VERSION));
}

bool displayAvailable(const QProcessEnvironment &environment)
{
    if (!environment.value(u"DISPLAY"_s).isEmpty() || !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty())
        return true;
    // Qt tries the platforms of the list in turn: "xcb;offscreen" does without one.
    static const QStringList needNone{u"offscreen"_s, u"minimal"_s, u"minimalegl"_s,  u"vnc"_s,
                                      u"eglfs"_s,     u"linuxfb"_s, u"vkkhrdisplay"_s};
    const QStringList platforms = environment.value(u"QT_QPA_PLATFORM"_s).split(u';', Qt::SkipEmptyParts);
    // One platform that needs no display is enough. Options after a colon are cut off first:
    // "xcb;vnc:size=800x600" yields "xcb" and then "vnc", which is in the list.
    for (const QString &platform : platforms)
        if (needNone.contains(platform.section(u':', 0, 0).trimmed()))
            return true;
    return false;
}

QString noDisplayMessage()
{
    return u"Tovaro needs a graphical session: no display found (DISPLAY / WAYLAND_DISPLAY are not set)"_s;
}

std::optional<QString> prepareFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return u"%1 is not a folder"_s.arg(shown);
    if (!info.exists()) {
        // Why the folder cannot be made is told by the nearest folder that exists.
        QString existing = path;
        // Climbs one level per turn: for /srv/a/b where /srv exists but a does not, it stops at
        // /srv. The root is its own parent, which the second test uses to end the loop.
        while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
            existing = QFileInfo(existing).path();
        if (!QFileInfo(existing).isDir())
            return u"The folder %1 cannot be made: %2 is not a folder"_s.arg(shown, QDir::toNativeSeparators(existing));
        if (!canWrite(existing))
            return u"The folder %1 cannot be made: %2"_s.arg(shown, systemError());
        if (!QDir().mkpath(path))
            return u"The folder %1 cannot be made"_s.arg(shown);
    }
    if (!canWrite(path))
        return u"The folder %1 cannot be written: %2"_s.arg(shown, systemError());
    return std::nullopt;
}

} // namespace tovaro
