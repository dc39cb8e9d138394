/*
 * Collects log output by replacing Qt's process-wide message handler from construction to
 * destruction. The handler is a plain function with no object to write to, so lines go into a
 * static list that all instances share, and of() filters that list by category. While it is
 * installed, messages are stored and not passed on to the previous handler.
 */
#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

using namespace Qt::StringLiterals;

// Keeps every line logged while it lives, with its category and severity,
// and turns on the info lines of the given categories ("tovaro.files").
class LogCapture
{
public:
    struct Line
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    explicit LogCapture(const QStringList &infoOf = {})
    {
        // Lines of an earlier capture outlive it in the static list, so each new capture starts by
        // emptying it.
        s_lines.clear();
        QStringList rules;
        // For example, "tovaro.files" becomes the rule "tovaro.files.info=true"; Qt expects one
        // rule to a line, hence the join below.
        for (const QString &category : infoOf)
            rules << category + u".info=true"_s;
        QLoggingCategory::setFilterRules(rules.join(u'\n'));
        m_previous = qInstallMessageHandler(&LogCapture::keep);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines of one category, as "warning: text" or "info: text".
    QStringList of(const QString &category) const
    {
        QStringList found;
        for (const Line &line : std::as_const(s_lines))
            if (line.category == category)
                found << severity(line.type) + u": "_s + line.text;
        return found;
    }

private:
    static QString severity(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return u"debug"_s;
        case QtInfoMsg:
            return u"info"_s;
        case QtWarningMsg:
            return u"warning"_s;
        case QtCriticalMsg:
            return u"critical"_s;
        case QtFatalMsg:
            return u"fatal"_s;
        }
        return QString();
    }
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        s_lines << Line{type, QString::fromUtf8(context.category), text};
    }

    static inline QList<Line> s_lines;
    QtMessageHandler m_previous = nullptr;
};
