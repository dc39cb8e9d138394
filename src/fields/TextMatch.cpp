/*
 * Turns typed lookup text into a LIKE pattern, and matches such patterns in memory with Unicode
 * case folding. For the match, pattern and text are both folded and cut into characters, surrogate
 * pairs kept whole, and then walked side by side.
 */
#include "fields/TextMatch.h"

#include <QList>
#include <QStringList>

namespace tovaro {

QString likePatternForPrefix(const QString &typed)
{
    QString pattern;
    pattern.reserve(typed.size() + 4);
    for (QChar c : typed) {
        switch (c.unicode()) {
        case u'*':
            pattern += u'%';
            break;
        case u'?':
            pattern += u'_';
            break;
        // Escaped so that they stand for themselves: "50%" becomes "50\%%", the last % being the
        // open end.
        case u'%':
        case u'_':
        case u'\\':
            pattern += u'\\';
            pattern += c;
            break;
        default:
            pattern += c;
        }
    }
    // The open end makes this a match of beginnings; empty input gives "%", which fits any text.
    pattern += u'%';
    return pattern;
}

bool isAsciiOnly(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

namespace {

// One element of a pattern: a literal character, any one character, or any run.
struct Token
{
    enum Kind { Literal, One, Run } kind;
    QString text; // one character, two code units for a surrogate pair
};

QList<Token> tokenize(const QString &pattern)
{
    QList<Token> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A backslash at the very end has nothing to escape and falls through to a plain literal.
        if (c == u'\\' && i + 1 < pattern.size()) {
            tokens.append({Token::Literal, QString(pattern.at(++i)).toCaseFolded()});
        } else if (c == u'%') {
            // Neighbouring runs mean the same as one, as in "a%%" from a typed "a*".
            if (tokens.isEmpty() || tokens.last().kind != Token::Run)
                tokens.append(Token{Token::Run, QString()});
        } else if (c == u'_') {
            tokens.append(Token{Token::One, QString()});
        } else if (c.isHighSurrogate() && i + 1 < pattern.size()) {
            tokens.append({Token::Literal, pattern.mid(i, 2).toCaseFolded()});
            ++i;
        } else {
            tokens.append({Token::Literal, QString(c).toCaseFolded()});
        }
    }
    return tokens;
}

// The folded text as a list of characters, surrogate pairs kept together.
QStringList characters(const QString &text)
{
    QStringList chars;
    const QString folded = text.toCaseFolded();
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (folded.at(i).isHighSurrogate() && i + 1 < folded.size()) {
            chars << folded.mid(i, 2);
            ++i;
        } else {
            chars << QString(folded.at(i));
        }
    }
    return chars;
}

} // namespace

bool unicodeLike(const QString &pattern, const QString &text)
{
    const QList<Token> tokens = tokenize(pattern);
    const QStringList chars = characters(text);
    // Greedy matching with one back-track point for the latest run.
    qsizetype t = 0, c = 0;
    // Going back to the latest run is enough, since it can take in whatever an earlier one would.
    // With "%ab%" and "aab", b fails at the second a; the run then swallows the first a and the
    // match succeeds from there.
    qsizetype runToken = -1, runChar = 0;
    while (c < chars.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Run) {
            runToken = t++;
            runChar = c;
        } else if (t < tokens.size() && (tokens[t].kind == Token::One || tokens[t].text == chars[c])) {
            ++t;
            ++c;
        } else if (runToken >= 0) {
            t = runToken + 1;
            c = ++runChar;
        } else {
            return false;
        }
    }
    // The text is used up: a run may stand for nothing, but any other token left over means no
    // match.
    while (t < tokens.size() && tokens[t].kind == Token::Run)
        ++t;
    return t == tokens.size();
}

} // namespace tovaro
