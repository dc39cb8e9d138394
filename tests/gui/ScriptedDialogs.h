#pragma once

#include "widgets/UserDialogs.h"

#include <QList>
#include <QSize>
#include <QTest>

#include <deque>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

// What the program asked of the user, in the order asked.
struct Asked
{
    enum class Kind { Question, Message, Input, PictureFile, ImportFiles, ExportFile, Relation, Enlarged, Help };
    explicit Asked(Kind k, QMessageBox::Icon i = QMessageBox::NoIcon, QString t = {}, QString x = {})
        : kind(k)
        , icon(i)
        , title(std::move(t))
        , text(std::move(x))
    {
    }
    Kind kind;
    QMessageBox::Icon icon;
    QString title;
    // The box's text, the input box's prompt, the enlarged view's text.
    QString text;
    QString defaultText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The relation dialog's choices; a file dialog's filters.
    QStringList choices;
    int selectedFilter = -1;
    bool description = false;
    QSize pictureSize;
};

// Answers the program's dialogs in a test, in place of the user, and notes
// what was asked. Installed for as long as it lives. Messages need no
// answer; anything that asks for one takes the next answer given in
// advance, and fails the test when there is none or it is of another kind.
class ScriptedDialogs final : public tovaro::UserDialogs
{
public:
    ScriptedDialogs() { tovaro::installDialogs(this); }
    ~ScriptedDialogs() override
    {
        tovaro::installDialogs(nullptr);
        if (!m_answers.empty())
            qWarning("%d prepared answers were not asked for", int(m_answers.size()));
    }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    // The answers, taken in the order given. NoButton: the default button,
    // as Enter would answer.
    void answer(QMessageBox::StandardButton button)
    {
        Answer a{Asked::Kind::Question};
        a.button = button;
        m_answers.push_back(a);
    }
    // Text typed into the next input box; nothing: Cancel.
    void answerInput(const std::optional<QString> &text) { m_answers.push_back(Answer{Asked::Kind::Input, text}); }
    // The file chosen in the next file dialog; nothing: Cancel.
    void answerPictureFile(const std::optional<QString> &file)
    {
        m_answers.push_back(Answer{Asked::Kind::PictureFile, file});
    }
    // The files chosen in the next import dialog; none: Cancel.
    void answerImportFiles(const QStringList &files)
    {
        Answer a{Asked::Kind::ImportFiles, files.isEmpty() ? std::nullopt : std::optional(files.join(u'\n'))};
        m_answers.push_back(a);
    }
    // The file chosen in the next export dialog, with the filter at filter
    // (-1: the one the dialog chose first); nothing: Cancel.
    void answerExportFile(const std::optional<QString> &file, int filter = -1)
    {
        Answer a{Asked::Kind::ExportFile, file};
        a.filter = filter;
        m_answers.push_back(a);
    }
    // The relation picked or typed; empty: Cancel.
    void answerRelation(const QString &relation) { m_answers.push_back(Answer{Asked::Kind::Relation, relation}); }
    // The enlarged view left with OK and this text; nothing: Cancel.
    void answerEnlarged(const std::optional<QString> &text)
    {
        m_answers.push_back(Answer{Asked::Kind::Enlarged, text});
    }

    // Where printouts go; nothing: to the print system. No printer unless set.
    void printTo(std::optional<tovaro::PrintDestination> destination) { m_print = std::move(destination); }

    QList<Asked> asked() const { return m_asked; }
    QList<Asked> asked(Asked::Kind kind) const
    {
        QList<Asked> found;
        for (const Asked &a : m_asked)
            if (a.kind == kind)
                found << a;
        return found;
    }
    // The texts of the questions and messages.
    QStringList boxes() const
    {
        QStringList texts;
        for (const Asked &a : m_asked)
            if (a.kind == Asked::Kind::Question || a.kind == Asked::Kind::Message)
                texts << a.text;
        return texts;
    }
    void clear() { m_asked.clear(); }

    // Called with everything asked, as it is asked.
    std::function<void(const Asked &)> onAsked;

    QMessageBox::StandardButton question(QWidget *, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        Asked a(Asked::Kind::Question, QMessageBox::Question, title, text);
        a.buttons = buttons;
        a.defaultButton = defaultButton;
        note(a);
        const QMessageBox::StandardButton given = take(a).button;
        return given == QMessageBox::NoButton ? defaultButton : given;
    }
    void message(QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text) override
    {
        note(Asked(Asked::Kind::Message, icon, title, text));
    }
    std::optional<QString> inputText(QWidget *, const QString &title, const QString &prompt,
                                     const QString &defaultText) override
    {
        Asked a(Asked::Kind::Input, QMessageBox::NoIcon, title, prompt);
        a.defaultText = defaultText;
        note(a);
        return take(a).text();
    }
    std::optional<QString> choosePictureFile(QWidget *) override
    {
        const Asked a(Asked::Kind::PictureFile, QMessageBox::NoIcon, u"Open Picture"_s);
        note(a);
        return take(a).text();
    }
    QStringList chooseImportFiles(QWidget *, const QStringList &filters) override
    {
        Asked a(Asked::Kind::ImportFiles, QMessageBox::NoIcon, u"Import"_s);
        a.choices = filters;
        note(a);
        const std::optional<QString> files = take(a).text();
        return files ? files->split(u'\n') : QStringList();
    }
    std::optional<tovaro::ChosenFile> chooseExportFile(QWidget *, const QString &suggested, const QStringList &filters,
                                                       int selected) override
    {
        Asked a(Asked::Kind::ExportFile, QMessageBox::NoIcon, u"Export"_s);
        a.defaultText = suggested;
        a.choices = filters;
        a.selectedFilter = selected;
        note(a);
        const Answer answer = take(a);
        if (!answer.answered)
            return std::nullopt;
        return tovaro::ChosenFile{answer.value, answer.filter < 0 ? selected : answer.filter};
    }
    QString chooseRelation(const tovaro::RelationQuestion &question) override
    {
        Asked a(Asked::Kind::Relation);
        a.choices = question.choices;
        note(a);
        return take(a).text().value_or(QString());
    }
    std::optional<QString> editEnlarged(const tovaro::EnlargedView &view) override
    {
        Asked a(Asked::Kind::Enlarged, QMessageBox::NoIcon, view.title, view.text);
        a.description = view.description;
        a.pictureSize = view.picture.size();
        note(a);
        return take(a).text();
    }
    std::optional<tovaro::PrintDestination> printDestination() override { return m_print; }
    void showHelp(QWidget *) override { note(Asked(Asked::Kind::Help)); }

private:
    struct Answer
    {
        explicit Answer(Asked::Kind k, const std::optional<QString> &given = std::nullopt)
            : kind(k)
            , answered(given.has_value())
            , value(given.value_or(QString()))
        {
        }
        std::optional<QString> text() const { return answered ? std::optional<QString>(value) : std::nullopt; }
        Asked::Kind kind;
        bool answered;
        QString value;
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        int filter = -1;
    };

    void note(const Asked &a)
    {
        m_asked << a;
        if (onAsked)
            onAsked(a);
    }

    // The next answer; Cancel, or the default button, after failing the
    // test when there is none for this kind of question.
    Answer take(const Asked &a)
    {
        if (m_answers.empty() || m_answers.front().kind != a.kind) {
            const QString what = u"Asked without a prepared answer%1: \"%2\" %3"_s.arg(
                m_answers.empty() ? QString() : u" of its kind"_s, a.title, a.text.left(200));
            QTest::qFail(qPrintable(what), __FILE__, __LINE__);
            return Answer(a.kind);
        }
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    std::deque<Answer> m_answers;
    QList<Asked> m_asked;
    std::optional<tovaro::PrintDestination> m_print = tovaro::PrintDestination{};
};
