/*
 * Turns a batch of exchange records into vCards, either as VCard objects or as the bytes of a
 * file. Both entry points at the end build a CardWriter, call prepare() once and then make one
 * card for each record marked as written, in record order. prepare() settles which records get a
 * card and puts each link on the card of one of its ends. Cards then take one of two routes,
 * straight to bytes or by way of a VCard object, and both must keep the same properties in the
 * same order. Making a card empties its list of links, so a writer can make each card once.
 */
#include "exchange/VCardCard.h"
#include "exchange/VCardFields.h"
#include "exchange/VCardMapping.h"
#include "fields/InParts.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace tovaro {

using namespace Qt::StringLiterals;
using namespace vcardfields;

namespace {

// Carries the exact wording of a relation, or the boss and employee roles, where TYPE alone would
// not give it back.
const QString XRelation = u"X-RELATION"_s;

// The value is kept whole even when it is also split into components. A structured name whose
// value has no semicolon gets no components.
VCardProperty property(const QString &name, const QString &value, const QStringList &types = {})
{
    VCardProperty p;
    p.name = name;
    p.value = value;
    if (!types.isEmpty())
        p.parameters.insert(u"TYPE"_s, types);
    if (isStructured(name) && value.contains(u';'))
        p.components = value.split(u';');
    return p;
}

// Splitting an empty string gives a list of one empty string, which property() would take for a
// TYPE. The test makes it a list of none.
QStringList typeList(const QString &text)
{
    return text.isEmpty() ? QStringList{} : text.split(u',');
}

// A column that is missing, null or empty gives the same empty string, so callers test only for
// emptiness.
QString text(const ExchangeRecord &record, const QString &column)
{
    return record.values.value(column).toString();
}

// The texts of the columns, found in one pass over the record's values:
// looking each up costs more on cards of a dozen lines.
template<std::size_t N>
std::array<QString, N> texts(const ExchangeRecord &record, const std::array<QStringView, N> &columns)
{
    // Results stand in the order of the columns asked for, not of the map, so the names a caller
    // binds must follow its column list. A column the record lacks stays an empty string.
    std::array<QString, N> out;
    for (auto it = record.values.cbegin(); it != record.values.cend(); ++it)
        for (std::size_t i = 0; i < N; ++i)
            if (it.key() == columns[i]) {
                out[i] = it.value().toString();
                break;
            }
    return out;
}

// Makes two sets of values comparable: a missing column equals an empty one, and a number 5 equals
// the text "5", since what stays is turned into text.
QMap<QString, QVariant> withoutEmpty(const QMap<QString, QVariant> &values)
{
    QMap<QString, QVariant> out;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!it.value().isNull() && !it.value().toString().isEmpty())
            out.insert(it.key(), it.value().toString());
    return out;
}

// Tells whether a relation may stand as a TYPE value: ASCII letters, digits and hyphens, at least
// one. "Lake-2" passes, "Summer house" fails on its space.
bool isToken(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-';
    });
}

// Accepts the plain form of 8-4-4-4-12 hex digits in either case, 32 digits and 4 hyphens. A UUID
// in braces has 38 characters and fails. Callers add "urn:uuid:" only to what passes here.
bool isUuid(const QString &uid)
{
    if (uid.size() != 36)
        return false;
    for (qsizetype i = 0; i < uid.size(); ++i) {
        const char16_t c = uid[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return false;
    }
    return true;
}

// The kept lines of a Description, taken one by one as the card's
// properties are written; what is left becomes properties of their own.
class KeptLines
{
public:
    explicit KeptLines(QList<KeptLine> lines)
        : m_lines(std::move(lines))
    {
    }

    // Takes the first line with the label out of the list, so a line is used once. A second line
    // with the same label stays behind and comes out through rest().
    std::optional<KeptLine> take(const QString &label)
    {
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].label == label)
                return m_lines.takeAt(i);
        return std::nullopt;
    }

    // Gives an empty string both for no line and for a line with an empty value. Where the two
    // differ, as for the phone types of a place, take() is called instead.
    QString takeValue(const QString &label)
    {
        const std::optional<KeptLine> line = take(label);
        return line ? line->value : QString();
    }

    // The whole text of a field that was cut to its column.
    QString whole(const QString &label, const QString &field, int width)
    {
        // An empty field stays empty even if a line with its label exists. That line is left in
        // the list.
        if (field.isEmpty())
            return field;
        // The line counts only while cutting it still gives exactly what the field holds. Once the
        // field has been edited the two no longer agree, so the field wins and the old line stays
        // in the list. A line equal to the field adds nothing and is passed over.
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].label == label && m_lines[i].value != field && cutToColumn(m_lines[i].value, width) == field)
                return m_lines.takeAt(i).value;
        return field;
    }

    // Read this only after the fields have taken their lines, or those lines would be written
    // twice.
    const QList<KeptLine> &rest() const { return m_lines; }

private:
    QList<KeptLine> m_lines;
};

// Gives seven parts in the order of ADR: PO box, extended address, street, city, region, postal
// code, country. Missing parts stay as empty strings so that the others keep their position. The
// lines used are taken out of the list.
QStringList addressPartsOf(const ExchangeRecord &place, KeptLines &lines)
{
    QStringList parts;
    parts << lines.takeValue(u"PO box"_s) << lines.takeValue(u"Extended address"_s)
          << lines.whole(u"Street"_s, text(place, u"Street"_s), 60)
          << lines.whole(u"City"_s, text(place, u"City"_s), 30);
    const QString state = text(place, u"State"_s);
    // The column wins over the kept line. With a State filled in, a "Region" line is not taken and
    // is left for rest(); the postal code below works the same way.
    parts << (state.isEmpty() ? lines.takeValue(u"Region"_s) : state);
    const QString zip = text(place, u"ZipCode"_s);
    parts << (zip.isEmpty() ? lines.takeValue(u"Postal code"_s) : zip);
    parts << lines.takeValue(u"Country"_s);
    // Trimming makes a part of blanks count as empty in isEmptyAddress().
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

// Also true for a list without parts, which is what m_address holds for a record that is not a
// place.
bool isEmptyAddress(const QStringList &parts)
{
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) { return part.isEmpty(); });
}

// Fewer records than this are not worth a thread of their own.
constexpr qsizetype CardsPerPart = 4096;

// Refers to the batch without copying it, so the batch must outlive the writer and stay unchanged
// while it is used. prepare() sizes the lists that written(), write() and card() look into by
// record index, so it has to run before them.
class CardWriter
{
public:
    CardWriter(const ExchangeBatch &batch, VCardVersion version)
        : m_batch(batch)
        , m_version(version)
    {
    }

    // Which records travel as cards, and the links each card carries.
    void prepare()
    {
        const qsizetype count = m_batch.records.size();
        // These lists get their full size here, before threads start, so that each thread only
        // sets items that already exist.
        m_written.fill(false, count);
        m_address.resize(count);
        m_addressValue.resize(count);
        m_carried.fill(false, count);
        // Only a place has an address.
        QList<QString> addressKeys(count);
        // Each record on its own, many at once.
        bool *written = m_written.data();
        // data() detaches a list from any shared copy once, here on one thread. The threads then
        // write through plain pointers, and since a QList<bool> keeps a whole bool for each flag,
        // neighbouring flags can be set from different threads.
        QStringList *address = m_address.data();
        QString *addressValue = m_addressValue.data();
        QString *addressKey = addressKeys.data();
        bool *carried = m_carried.data();
        runOverItems(count, partsOf(count, CardsPerPart), [&](int, qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const ExchangeRecord &record = m_batch.records[i];
                // A record that is not listed gets no card at first. A place can still gain one in
                // the pass over the links below.
                written[i] = record.listed && (record.kind == RecordKind::Person || record.kind == RecordKind::Place);
                if (record.kind != RecordKind::Place)
                    continue;
                // The lines are taken from a temporary list, so the record keeps its Description
                // and placeFields() can split it again.
                KeptLines lines(splitDescription(text(record, u"Description"_s)).kept);
                address[i] = addressPartsOf(record, lines);
                addressValue[i] = address[i].join(u';');
                // The unit separator keeps apart addresses that a semicolon would merge: the parts
                // "a;b", "c" and the parts "a", "b;c" both join to "a;b;c" with semicolons.
                addressKey[i] = address[i].join(QChar(0x1f));
                // Must come after address[i] is set, because carriedByAddress() reads the parts
                // from m_address.
                carried[i] = carriedByAddress(int(i));
            }
        });
        // A place the address of a person cannot carry whole travels as a card of its own.
        for (const ExchangeLink &link : m_batch.links) {
            if (link.to < 0)
                continue;
            // A link may run from person to place or back, so both readings are tried. Only flags
            // of places change here, and the test on the person reads flags that are already
            // final, so the order of the links does not matter.
            for (const auto &[person, place] : {std::pair{link.from, link.to}, std::pair{link.to, link.from}})
                if (m_written[person] && kindOf(person) == RecordKind::Person && kindOf(place) == RecordKind::Place
                    && !m_written[place] && !m_carried[place])
                    m_written[place] = true;
        }
        // Counts the places with a card by address. When two of them share one, an ADR on a
        // person's card could not tell which is meant, so addAddress() names the place in a
        // RELATED instead.
        QHash<QString, int> addressCount;
        for (qsizetype i = 0; i < count; ++i)
            if (kindOf(int(i)) == RecordKind::Place && m_written[i])
                ++addressCount[addressKeys[i]];
        m_sharedAddress.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            m_sharedAddress << (kindOf(int(i)) == RecordKind::Place && addressCount.value(addressKeys[i]) > 1);

        m_links.resize(count);
        m_related.resize(count);
        {
            // This pass only finds how long each list will get, so that addLink() below can append
            // without growing it.
            QList<int> linkCount(count, 0);
            for (const ExchangeLink &link : m_batch.links)
                if (const int holder = holderOf(link); holder >= 0)
                    ++linkCount[holder];
            for (qsizetype i = 0; i < count; ++i)
                if (m_written[i] && linkCount[i] > 0)
                    m_links[i].reserve(linkCount[i]);
        }
        // Needs m_written and m_sharedAddress in their final state: relatedTo() remembers whether
        // a record is named by its identity or by its name, and that depends on whether it has a
        // card.
        for (const ExchangeLink &link : m_batch.links)
            addLink(link);
        // In an order of their own, so that a file read and written again is the same file.
        for (QList<LinkLine> &links : m_links)
            if (links.size() > 1)
                std::stable_sort(links.begin(), links.end(),
                                 [this](const LinkLine &a, const LinkLine &b) { return keyBefore(a, b); });
    }

    bool written(qsizetype index) const { return m_written[index]; }

    // A card whose Description keeps no lines is written straight to bytes,
    // the same bytes appendVCard writes of its card. Once prepared, cards
    // are written apart from each other: write touches nothing shared but
    // to read it, so that several threads may write cards of their own.
    void write(QByteArray &out, int index)
    {
        const ExchangeRecord &record = m_batch.records[index];
        const Description description = splitDescription(text(record, u"Description"_s));
        // Kept lines can change the names, the address and the types, and the result has to be
        // checked by reading it back, so such a card is built as an object first.
        if (!description.kept.isEmpty()) {
            appendVCard(out, card(index, description), m_version);
            return;
        }
        // From here on the order must match card(): fields, NOTE, links, related names, PHOTO,
        // UID. A property added to one route has to be added to the other.
        out.append("BEGIN:VCARD\r\n");
        out.append(m_version == VCardVersion::V4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n");
        if (record.kind == RecordKind::Place)
            writePlace(out, index);
        else
            writePerson(out, record);
        if (!description.note.isEmpty())
            appendLine(out, "NOTE", description.note);
        for (const LinkLine &link : std::as_const(m_links[index]))
            appendLink(out, link);
        // Frees the links as soon as they are written. A second call for the same index would give
        // a card without them.
        m_links[index] = {};
        for (const VCardProperty &p : descriptionRelated(description))
            vcardlines::appendProperty(out, p, m_version);
        if (!record.pictureBytes.isEmpty())
            vcardlines::appendProperty(out, photo(record), m_version);
        if (!record.uid.isEmpty()) {
            const qsizetype start = out.size();
            // A 3.0 card has the bare UUID here, while links write "urn:uuid:" in both versions.
            // Matching the two therefore needs the prefix stripped, as bareUid() does.
            out.append(m_version == VCardVersion::V4 && isUuid(record.uid) ? "UID:urn:uuid:" : "UID:");
            vcardlines::appendEscaped(out, record.uid);
            vcardlines::endLine(out, start);
        }
        out.append("END:VCARD\r\n");
    }

    // Builds the same card as an object, and like write() uses up the links of this index.
    VCard card(int index) { return card(index, splitDescription(text(m_batch.records[index], u"Description"_s))); }

private:
    // The type goes out as it is, without escaping, so it must be a plain word such as the
    // "voice", "modem" and "fax" that writePlace() passes. The value is escaped.
    static void appendLine(QByteArray &out, const char *name, QStringView value, const char *type = nullptr)
    {
        // An offset and not a pointer, because appending may move the buffer. It is taken before
        // the name, so endLine() gets the start of the whole line.
        const qsizetype start = out.size();
        out.append(name);
        if (type) {
            out.append(";TYPE=");
            out.append(type);
        }
        out.append(':');
        vcardlines::appendEscaped(out, value);
        vcardlines::endLine(out, start);
    }

    // A value of fields cut at semicolons.
    template<typename Parts>
    static void appendFields(QByteArray &out, const char *name, const Parts &parts)
    {
        // Each part is escaped on its own while the semicolons between parts go out as they are.
        // Empty parts keep their place: last name Doe, first name Ann and no middle name give
        // "N:Doe;Ann;;;".
        const qsizetype start = out.size();
        out.append(name);
        out.append(':');
        bool first = true;
        for (QStringView part : parts) {
            if (!first)
                out.append(';');
            first = false;
            vcardlines::appendEscaped(out, part);
        }
        vcardlines::endLine(out, start);
    }

    // The counterpart of personFields() for a person without kept lines. Tests, order and
    // formatting must agree between the two.
    void writePerson(QByteArray &out, const ExchangeRecord &record) const
    {
        const auto [first, middle, last, title, alias, birth, phone1, phone2] =
            texts<8>(record, {u"FirstName", u"MiddleName", u"LastName", u"JobTitle", u"Alias", u"DateOfBirth",
                              u"Phone1", u"Phone2"});
        const qsizetype start = out.size();
        out.append("FN:");
        bool firstPart = true;
        // Blank names are skipped, so " Ann ", "" and "Doe" give "Ann Doe". N below gets the same
        // names untrimmed. FN is written even when no name is left, since both vCard versions
        // require it.
        for (const QString *part : {&first, &middle, &last}) {
            const QStringView trimmed = QStringView(*part).trimmed();
            if (trimmed.isEmpty())
                continue;
            if (!firstPart)
                out.append(' ');
            firstPart = false;
            vcardlines::appendEscaped(out, trimmed);
        }
        vcardlines::endLine(out, start);
        appendFields(out, "N", std::array<QStringView, 5>{last, first, middle, {}, {}});
        if (!title.isEmpty())
            appendLine(out, "TITLE", title);
        if (!alias.isEmpty())
            appendLine(out, isEmailAddress(alias) ? "EMAIL" : "NICKNAME", alias);
        if (!birth.isEmpty())
            appendLine(out, "BDAY", bdayText(birth, m_version));
        for (const QString *phone : {&phone1, &phone2})
            if (!phone->isEmpty())
                appendLine(out, "TEL", phoneText(*phone));
    }

    // The counterpart of placeFields() for a place without kept lines. It uses the address parts
    // that prepare() stored.
    void writePlace(QByteArray &out, int index) const
    {
        const ExchangeRecord &record = m_batch.records[index];
        const auto [name, gps, voice, data, fax, other] =
            texts<6>(record, {u"Name", u"GPSLocation", u"VoiceNumber", u"DataNumber", u"FaxNumber", u"OtherNumber"});
        // KIND came with vCard 4.0, so a 3.0 card marks a place with an extension property.
        // Version 3.0 also requires an N, which 4.0 leaves optional.
        if (m_version == VCardVersion::V4) {
            appendLine(out, "KIND", u"location");
            appendLine(out, "FN", name);
        } else {
            appendLine(out, "X-ADDRESSBOOKSERVER-KIND", u"location");
            appendLine(out, "FN", name);
            appendFields(out, "N", std::array<QStringView, 5>{name, {}, {}, {}, {}});
        }
        if (const QStringList &parts = m_address[index]; !isEmptyAddress(parts))
            appendFields(out, "ADR", parts);
        if (!gps.isEmpty()) {
            // Text that is no pair of coordinates is kept word for word in an extension property.
            // Before escaping, "48.2,16.37" becomes "geo:48.2,16.37" in 4.0 and the two fields
            // "48.2" and "16.37" in 3.0.
            if (!isGeo(gps))
                appendLine(out, "X-GPSLOCATION", gps);
            else if (m_version == VCardVersion::V4)
                appendLine(out, "GEO", QString(u"geo:"_s + gps));
            else
                appendFields(out, "GEO", gps.split(u','));
        }
        // OtherNumber has no type of its own, so its TEL gets no TYPE. The cast gives its pair the
        // same type as the others, which the braced list needs.
        for (const auto &[phone, type] : {std::pair{&voice, "voice"}, std::pair{&data, "modem"}, std::pair{&fax, "fax"},
                                          std::pair{&other, static_cast<const char *>(nullptr)}})
            if (!phone->isEmpty())
                appendLine(out, "TEL", phoneText(*phone), type);
    }

    // Checks the form only, not the range. "48.2,16.37" and "-5,10" match; a space after the
    // comma, a plus sign or a decimal point without digits after it does not.
    static bool isGeo(const QString &gps)
    {
        // One for each thread that writes cards.
        static thread_local const QRegularExpression geo(u"^-?\\d+(\\.\\d+)?,-?\\d+(\\.\\d+)?$"_s);
        return geo.match(gps).hasMatch();
    }

    // These names have no record to point to, so each goes out as VALUE=text. They are written as
    // seen from this card, never reversed.
    QList<VCardProperty> descriptionRelated(const Description &description) const
    {
        QList<VCardProperty> out;
        for (const ExchangeLink &link : description.related) {
            VCardProperty p = property(u"RELATED"_s, link.toName);
            p.parameters.insert(u"VALUE"_s, {u"text"_s});
            describe(p, link.type, false, link.relation);
            out << std::move(p);
        }
        return out;
    }

    static VCardProperty photo(const ExchangeRecord &record)
    {
        VCardProperty photo;
        photo.name = u"PHOTO"_s;
        photo.binary = record.pictureBytes;
        photo.mediaType = record.pictureType;
        return photo;
    }

    // What a link's line is made of: the parameters and the start of the
    // line, made once for every link that shares them.
    struct LinkShape
    {
        QString name;
        QMap<QString, QStringList> parameters;
        QString keyTail; // the parameters as they end the link's sort key
        QByteArray head; // the name and parameters as written
    };

    // A link a card carries: the other card's value, the shared parameters,
    // and for an address, the place whose parts it writes.
    struct LinkLine
    {
        // For an address this is the parts joined by semicolons. It then serves for sorting and as
        // the value of the property, while appendLink() writes the parts themselves.
        QString value;
        // The index into m_shapes.
        int shape = 0;
        // The record index of the place for an ADR, or -1 for a RELATED.
        int place = -1;
    };

    // Writes the part of the line before the value once, so that a link sharing it only copies
    // bytes. The map gives the parameters in the order of their names, so equal parameters always
    // give the same head and the same sort key.
    int addShape(const QString &name, const QMap<QString, QStringList> &parameters)
    {
        LinkShape shape{name, parameters, {}, name.toUtf8()};
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            // A TYPE of "home" adds the unit separator and "TYPE=home". Each parameter brings its
            // own separator.
            shape.keyTail += u'\x1f' + it.key() + u'=' + it.value().join(u',');
            // These two are left out of the written head but remain in the sort key.
            if (it.key() == u"CHARSET"_s || it.key() == u"ENCODING"_s)
                continue;
            shape.head.append(';');
            shape.head.append(it.key().toUtf8());
            shape.head.append('=');
            bool first = true;
            for (const QString &v : it.value()) {
                if (!first)
                    shape.head.append(',');
                first = false;
                vcardlines::appendParameterValue(shape.head, v);
            }
        }
        shape.head.append(':');
        m_shapes.push_back(std::move(shape));
        return int(m_shapes.size() - 1);
    }

    // The order of the keys name, unit separator, value and parameters joined,
    // compared without joining them.
    bool keyBefore(const LinkLine &a, const LinkLine &b) const
    {
        // Walks both keys as chains of four pieces. ia and ib are the current pieces, oa and ob
        // the positions within them.
        const LinkShape &sa = m_shapes[std::size_t(a.shape)];
        const LinkShape &sb = m_shapes[std::size_t(b.shape)];
        static const QString separator(u'\x1f');
        const std::array<QStringView, 4> pa{sa.name, separator, a.value, sa.keyTail};
        const std::array<QStringView, 4> pb{sb.name, separator, b.value, sb.keyTail};
        std::size_t ia = 0, ib = 0;
        qsizetype oa = 0, ob = 0;
        while (true) {
            // A loop and not a single test, because a value or a key tail may be empty and several
            // pieces can be passed at once.
            while (ia < pa.size() && oa == pa[ia].size()) {
                ++ia;
                oa = 0;
            }
            while (ib < pb.size() && ob == pb[ib].size()) {
                ++ib;
                ob = 0;
            }
            // When one key runs out first, it is the start of the other and sorts before it. When
            // both end together they are equal and the answer is false, which std::stable_sort
            // needs for equal items.
            if (ia == pa.size() || ib == pb.size())
                return ia == pa.size() && ib != pb.size();
            // Both pieces have something left, so n is at least 1 and the loop moves on. With
            // values "ab" and "abc", two characters match, then the separator that starts the
            // first key's tail is compared with "c" and is smaller, so "ab" comes first.
            const qsizetype n = std::min(pa[ia].size() - oa, pb[ib].size() - ob);
            const int c = QStringView(pa[ia]).sliced(oa, n).compare(QStringView(pb[ib]).sliced(ob, n));
            if (c != 0)
                return c < 0;
            oa += n;
            ob += n;
        }
    }

    void appendLink(QByteArray &out, const LinkLine &link) const
    {
        const qsizetype start = out.size();
        out.append(m_shapes[std::size_t(link.shape)].head);
        // The parts are escaped one by one. Escaping the joined value instead would treat the
        // separators like semicolons within a part.
        if (link.place >= 0) {
            bool first = true;
            for (const QString &part : m_address[link.place]) {
                if (!first)
                    out.append(';');
                first = false;
                vcardlines::appendEscaped(out, part);
            }
        } else {
            vcardlines::appendEscaped(out, link.value);
        }
        vcardlines::endLine(out, start);
    }

    // The same link as a property, for cards built as objects. What it holds must match what
    // appendLink() writes.
    VCardProperty linkProperty(const LinkLine &link) const
    {
        const LinkShape &shape = m_shapes[std::size_t(link.shape)];
        VCardProperty p;
        p.name = shape.name;
        p.value = link.value;
        p.parameters = shape.parameters;
        if (link.place >= 0)
            p.components = m_address[link.place];
        return p;
    }

    RecordKind kindOf(int index) const { return m_batch.records[index].kind; }

    // True when the ADR on a person's card is enough to make the same place again. One more filled
    // column, such as a phone number, makes it false, and the place then gets a card if a person
    // with a card links to it.
    bool carriedByAddress(int place) const
    {
        const ExchangeRecord &record = m_batch.records[place];
        // An ADR has no room for a picture, and without any address there would be no ADR at all.
        if (isEmptyAddress(m_address[place]) || !record.pictureBytes.isEmpty() || !record.pictureName.isEmpty())
            return false;
        // The name an address gives tells most places apart at once.
        if (text(record, u"Name"_s) != derivedPlaceName(m_address[place]))
            return false;
        return withoutEmpty(record.values) == withoutEmpty(placeFromAddress(m_address[place]));
    }

    // For a person this follows the FN of personFields(): the kept full name first, else the uncut
    // names joined. A link by name then shows the name that the person's own card would.
    QString fullName(int index) const
    {
        const ExchangeRecord &record = m_batch.records[index];
        if (record.kind != RecordKind::Person)
            return text(record, u"Name"_s);
        KeptLines lines(splitDescription(text(record, u"Description"_s)).kept);
        if (const QString fn = lines.takeValue(u"Full name"_s); !fn.isEmpty())
            return fn;
        QStringList parts;
        for (const auto &[column, label] :
             {std::pair{u"FirstName"_s, u"First name"_s}, std::pair{u"MiddleName"_s, u"Middle name"_s},
              std::pair{u"LastName"_s, u"Last name"_s}}) {
            const QString part = lines.whole(label, text(record, column), 15).trimmed();
            if (!part.isEmpty())
                parts << part;
        }
        return parts.join(u' ');
    }

    // The other card by its identity when the file carries it, else by its
    // name. Values and parameters are made once and shared by every link.
    LinkLine relatedTo(int index, ExchangeLink::Type type, bool reversed, const QString &relation)
    {
        // Worked out at the first link to the record and reused for later ones.
        if (!m_related[index]) {
            const ExchangeRecord &record = m_batch.records[index];
            // An identity is used only if the record has a card, since otherwise nothing in the
            // file would answer to it. The flag beside the value is false for an identity and true
            // for a name.
            if (m_written[index] && !record.uid.isEmpty())
                m_related[index] = std::pair{isUuid(record.uid) ? u"urn:uuid:"_s + record.uid : record.uid, false};
            else
                m_related[index] = std::pair{fullName(index), true};
        }
        return LinkLine{m_related[index]->first, linkShape(m_related[index]->second, type, reversed, relation), -1};
    }

    // Keeps twelve shapes for each relation: three link types, two directions, and by identity or
    // by name. A slot of -1 has not been made yet.
    int linkShape(bool byName, ExchangeLink::Type type, bool reversed, const QString &relation)
    {
        auto known = m_linkShapes.find(relation);
        if (known == m_linkShapes.end()) {
            std::array<int, 12> none;
            none.fill(-1);
            known = m_linkShapes.insert(relation, none);
        }
        // A type numbered 1, reversed and by name, has slot 1 * 4 + 2 + 1 = 7. The types must be
        // numbered 0 to 2 to stay within the array, so a fourth type needs a larger one. The
        // reference stays valid below because addShape() does not touch this hash.
        int &made = known.value()[std::size_t(int(type) * 4 + (reversed ? 2 : 0) + (byName ? 1 : 0))];
        if (made < 0) {
            VCardProperty p;
            if (byName)
                p.parameters.insert(u"VALUE"_s, {u"text"_s});
            describe(p, type, reversed, relation);
            made = addShape(u"RELATED"_s, p.parameters);
        }
        return made;
    }

    // TYPE says what the other card is to the one holding the link. On a Child link that is
    // "parent" as seen from the link's start and "child" when reversed. The link's own relation
    // text is used for plain links only.
    static void describe(VCardProperty &p, ExchangeLink::Type type, bool reversed, const QString &relation)
    {
        switch (type) {
        case ExchangeLink::Type::Child:
            p.parameters.insert(u"TYPE"_s, {reversed ? u"child"_s : u"parent"_s});
            return;
        case ExchangeLink::Type::Employee:
            p.parameters.insert(u"TYPE"_s, {u"co-worker"_s});
            // "co-worker" does not say who leads whom, so the role goes here.
            p.parameters.insert(XRelation, {reversed ? u"Employee"_s : u"Boss"_s});
            return;
        case ExchangeLink::Type::Plain:
            break;
        }
        const QString lower = relation.toLower();
        // A plain link called "child" or "parent" must not get that TYPE, which here stands for a
        // Child link, so its relation goes into X-RELATION.
        if (relatedTypes().contains(lower) && lower != u"child"_s && lower != u"parent"_s) {
            p.parameters.insert(u"TYPE"_s, {lower});
            // X-RELATION is added only when capitalising the type would not restore the text. If
            // "friend" is a known type and capitalises to "Friend", then "Friend" needs TYPE
            // alone, while "FRIEND" needs both.
            if (relation != capitalised(lower))
                p.parameters.insert(XRelation, {relation});
        } else if (!relation.isEmpty()) {
            p.parameters.insert(XRelation, {relation});
        }
    }

    // Puts a place on a person's card, as an ADR where that tells enough and as a RELATED
    // otherwise. A place with a card of its own still becomes an ADR as long as no other written
    // place shares its address.
    void addAddress(int person, int place, const QString &relation)
    {
        const QStringList &parts = m_address[place];
        // An address always gives its link a relation; a link without one is written as RELATED.
        if (isEmptyAddress(parts) || (m_written[place] && m_sharedAddress[place]) || relation.isEmpty()) {
            m_links[person] << relatedTo(place, ExchangeLink::Type::Plain, false, relation);
            return;
        }
        // Shapes are kept by relation, so the choice of parameters below is made once for each
        // wording.
        int shape = m_addressShapes.value(relation, -1);
        if (shape < 0) {
            VCardProperty p;
            QStringList types;
            if (relation == u"Home"_s)
                types << u"home"_s;
            else if (relation == u"Work"_s)
                types << u"work"_s;
            else if (relation != u"Address"_s && isToken(relation))
                types << relation;
            if (!types.isEmpty())
                p.parameters.insert(u"TYPE"_s, types);
            // Runs the reader's rule on the chosen types and adds X-RELATION only if the rule
            // would give another relation. "Summer house" is no token and gets no type, so the
            // rule gives "Address" and X-RELATION has to carry the text.
            if (addressRelation(types, {}, {}) != relation && !relation.isEmpty())
                p.parameters.insert(XRelation, {relation});
            shape = addShape(u"ADR"_s, p.parameters);
            m_addressShapes.insert(relation, shape);
        }
        m_links[person] << LinkLine{m_addressValue[place], shape, place};
    }

    // The card addLink puts the link on, or -1: the room its cards' lists need.
    int holderOf(const ExchangeLink &link) const
    {
        // Must make the same choices as addLink(). A difference would only reserve the wrong
        // amount of room, not misplace a link.
        const RecordKind fromKind = kindOf(link.from);
        const RecordKind toKind = link.to >= 0 ? kindOf(link.to) : link.toKind;
        auto holds = [](RecordKind kind) { return kind == RecordKind::Person || kind == RecordKind::Place; };
        if (!holds(fromKind) || !holds(toKind))
            return -1;
        if (link.to < 0)
            return m_written[link.from] ? link.from : -1;
        if (fromKind != toKind) {
            const int person = fromKind == RecordKind::Person ? link.from : link.to;
            const int place = fromKind == RecordKind::Person ? link.to : link.from;
            return m_written[person] ? person : m_written[place] ? place : -1;
        }
        return m_written[link.from] ? link.from : m_written[link.to] ? link.to : -1;
    }

    void addLink(const ExchangeLink &link)
    {
        const int from = link.from;
        const int to = link.to;
        const RecordKind fromKind = kindOf(from);
        const RecordKind toKind = to >= 0 ? kindOf(to) : link.toKind;
        auto holds = [](RecordKind kind) { return kind == RecordKind::Person || kind == RecordKind::Place; };
        if (!holds(fromKind) || !holds(toKind))
            return;
        // A link between a person and a place goes on the person's card whichever end it starts
        // from, and its type is not used. Only when the person has no card does the place's card
        // name the person.
        if (to >= 0 && fromKind != toKind) {
            const int person = fromKind == RecordKind::Person ? from : to;
            const int place = fromKind == RecordKind::Person ? to : from;
            if (m_written[person]) {
                addAddress(person, place, link.relation);
            } else if (m_written[place]) {
                m_links[place] << relatedTo(person, ExchangeLink::Type::Plain, false, link.relation);
            }
            return;
        }
        // The other end is not in the batch, so only the starting card can hold the link. A known
        // name is preferred and marked as text; the identity is used when there is no name.
        if (to < 0) {
            if (!m_written[from])
                return;
            VCardProperty p;
            if (!link.toName.isEmpty()) {
                p = property(u"RELATED"_s, link.toName);
                p.parameters.insert(u"VALUE"_s, {u"text"_s});
            } else {
                p = property(u"RELATED"_s, isUuid(link.toUid) ? u"urn:uuid:"_s + link.toUid : link.toUid);
            }
            describe(p, link.type, false, link.relation);
            m_links[from] << LinkLine{p.value, addShape(p.name, p.parameters), -1};
            return;
        }
        // The card at the start of the link comes first. If only the other end has a card, the
        // link goes there with its direction reversed. If neither has one, the link is not
        // written.
        if (m_written[from]) {
            m_links[from] << relatedTo(to, link.type, false, link.relation);
        } else if (m_written[to]) {
            m_links[to] << relatedTo(from, link.type, true, link.relation);
        }
    }

    // Tries the card with its kept lines turned into properties, reads it back and compares.
    // Links, related names, PHOTO and UID are added only afterwards.
    VCard card(int index, const Description &description)
    {
        const ExchangeRecord &record = m_batch.records[index];
        // Room for the card's links, its names that matched no record, PHOTO and UID.
        const qsizetype more = m_links[index].size() + description.related.size() + 2;
        VCard made = fields(record, description, true, more);
        if (!description.kept.isEmpty()) {
            // The expected Description leaves out the related names, because their properties are
            // not on the card yet when it is read back.
            const QString kept = joinDescription(description.note, description.kept);
            QMap<QString, QVariant> expected = withoutEmpty(record.values);
            expected.insert(u"Description"_s, kept);
            if (withoutEmpty(readCard(made).record.values) != expected) {
                // The Description holds lines of that form that an import
                // would not make again: it travels as the note it is.
                made = fields(record, Description{kept, {}, {}}, false, more);
            }
        }
        for (const LinkLine &link : std::as_const(m_links[index]))
            made.properties << linkProperty(link);
        // As in write(), the links are freed once used.
        m_links[index] = {};
        made.properties.append(descriptionRelated(description));
        if (!record.pictureBytes.isEmpty())
            made.properties << photo(record);
        if (!record.uid.isEmpty()) {
            const bool urn = m_version == VCardVersion::V4 && isUuid(record.uid);
            made.properties << property(u"UID"_s, urn ? u"urn:uuid:"_s + record.uid : record.uid);
        }
        return made;
    }

    // With withLines false the kept lines are ignored, and the note is expected to hold their text
    // already.
    VCard fields(const ExchangeRecord &record, const Description &description, bool withLines, qsizetype more) const
    {
        VCard card;
        card.properties.reserve(12 + description.kept.size() + more);
        KeptLines lines(withLines ? description.kept : QList<KeptLine>{});
        auto add = [&card](VCardProperty p) { card.properties << std::move(p); };
        if (record.kind == RecordKind::Place)
            placeFields(record, lines, add);
        else
            personFields(record, lines, add);
        if (!description.note.isEmpty())
            add(property(u"NOTE"_s, description.note));
        // Comes after the fields have taken their lines. A label that has no property is skipped,
        // and the comparison in card() then finds the line missing and sends the whole Description
        // as a note.
        for (const KeptLine &line : lines.rest()) {
            QString name = keptProperty(line.label);
            if (name.isEmpty())
                continue;
            if (name == u"KIND"_s && m_version == VCardVersion::V3)
                name = u"X-ADDRESSBOOKSERVER-KIND"_s;
            add(property(name, line.value, typeList(line.type)));
        }
        return card;
    }

    template<typename Add>
    void personFields(const ExchangeRecord &record, KeptLines &lines, Add add) const
    {
        const QString first = lines.whole(u"First name"_s, text(record, u"FirstName"_s), 15);
        const QString middle = lines.whole(u"Middle name"_s, text(record, u"MiddleName"_s), 15);
        const QString last = lines.whole(u"Last name"_s, text(record, u"LastName"_s), 15);
        const QString prefix = lines.takeValue(u"Name prefix"_s);
        const QString suffix = lines.takeValue(u"Name suffix"_s);
        QStringList composed;
        for (const QString &part : {first, middle, last})
            if (!part.trimmed().isEmpty())
                composed << part.trimmed();
        // A kept full name replaces the composed one, whatever the single names say.
        const std::optional<KeptLine> full = lines.take(u"Full name"_s);
        add(property(u"FN"_s, full ? full->value : composed.join(u' ')));
        VCardProperty n;
        n.name = u"N"_s;
        n.components = QStringList{last, first, middle, prefix, suffix};
        n.value = n.components.join(u';');
        add(n);
        if (const QString title = text(record, u"JobTitle"_s); !title.isEmpty())
            add(property(u"TITLE"_s, lines.whole(u"Job title"_s, title, 50)));
        // The type line is taken even if there is no alias to carry it. It is then missing when
        // the card is read back, and card() falls back to the note.
        const QString aliasType = lines.takeValue(u"Alias type"_s);
        if (const QString alias = text(record, u"Alias"_s); !alias.isEmpty()) {
            if (isEmailAddress(alias))
                add(property(u"EMAIL"_s, alias, typeList(aliasType)));
            else
                add(property(u"NICKNAME"_s, lines.whole(u"Nickname"_s, alias, 50), typeList(aliasType)));
        }
        if (const QString birth = text(record, u"DateOfBirth"_s); !birth.isEmpty())
            add(property(u"BDAY"_s, bdayText(birth, m_version)));
        for (const auto &[column, label] :
             {std::pair{u"Phone1"_s, u"Phone 1 type"_s}, std::pair{u"Phone2"_s, u"Phone 2 type"_s}}) {
            const QString type = lines.takeValue(label);
            if (const QString phone = text(record, column); !phone.isEmpty())
                add(property(u"TEL"_s, phoneText(phone), typeList(type)));
        }
    }

    template<typename Add>
    void placeFields(const ExchangeRecord &record, KeptLines &lines, Add add) const
    {
        const QString name = lines.whole(u"Name"_s, text(record, u"Name"_s), 50);
        if (m_version == VCardVersion::V4) {
            add(property(u"KIND"_s, u"location"_s));
            add(property(u"FN"_s, name));
        } else {
            add(property(u"X-ADDRESSBOOKSERVER-KIND"_s, u"location"_s));
            add(property(u"FN"_s, name));
            VCardProperty n;
            n.name = u"N"_s;
            n.components = QStringList{name, {}, {}, {}, {}};
            n.value = n.components.join(u';');
            add(n);
        }
        // Taken before the address is known to have parts. Without an ADR to hold it the line is
        // lost here, which card() notices in its comparison.
        const QString addressType = lines.takeValue(u"Address type"_s);
        const QStringList parts = addressPartsOf(record, lines);
        if (!isEmptyAddress(parts)) {
            VCardProperty adr;
            adr.name = u"ADR"_s;
            adr.components = parts;
            adr.value = parts.join(u';');
            if (!addressType.isEmpty())
                adr.parameters.insert(u"TYPE"_s, typeList(addressType));
            add(adr);
        }
        if (const QString gps = text(record, u"GPSLocation"_s); !gps.isEmpty()) {
            // Must choose as writePlace() does. For 3.0 the comma becomes a semicolon, so
            // "48.2,16.37" turns into "48.2;16.37".
            if (!isGeo(gps))
                add(property(u"X-GPSLOCATION"_s, gps));
            else if (m_version == VCardVersion::V4)
                add(property(u"GEO"_s, u"geo:"_s + gps));
            else
                add(property(u"GEO"_s, QString(gps).replace(u',', u';')));
        }
        for (const auto &[column, label, canonical] : {std::tuple{u"VoiceNumber"_s, u"Voice # type"_s, u"voice"_s},
                                                       std::tuple{u"DataNumber"_s, u"Data # type"_s, u"modem"_s},
                                                       std::tuple{u"FaxNumber"_s, u"Fax # type"_s, u"fax"_s},
                                                       std::tuple{u"OtherNumber"_s, u"Other # type"_s, QString()}}) {
            // A kept line with an empty value means a number without a TYPE, and no line at all
            // means the usual type of the column. takeValue() could not tell the two apart.
            const std::optional<KeptLine> type = lines.take(label);
            if (const QString phone = text(record, column); !phone.isEmpty())
                add(property(u"TEL"_s, phoneText(phone), typeList(type ? type->value : canonical)));
        }
    }

    const ExchangeBatch &m_batch;
    VCardVersion m_version;
    QList<bool> m_written;
    // Seven parts for each place, an empty list for other records.
    QList<QStringList> m_address;
    QList<bool> m_carried; // a place an address carries whole
    // Can be true for a place without a card when two written places have its address, so
    // addAddress() tests m_written as well.
    QList<bool> m_sharedAddress;
    // Indexing a std::vector never detaches, so threads in write() can each empty the list of
    // their own card at the same time.
    std::vector<QList<LinkLine>> m_links;
    // Grows during prepare() only. Links refer to it by index.
    std::deque<LinkShape> m_shapes;
    // Made for the first link that needs them.
    QList<std::optional<std::pair<QString, bool>>> m_related; // the value, and whether it is a name
    QList<QString> m_addressValue;
    // By relation, then by the slot that linkShape() computes.
    QHash<QString, std::array<int, 12>> m_linkShapes;
    QHash<QString, int> m_addressShapes;
};

} // namespace

// One thread makes the cards in the order of the records. Records without a card are passed over,
// so positions in the result need not match record indexes.
QList<VCard> vcardsFromBatch(const ExchangeBatch &batch, VCardVersion version)
{
    QList<VCard> cards;
    CardWriter writer(batch, version);
    writer.prepare();
    for (qsizetype i = 0; i < batch.records.size(); ++i)
        if (writer.written(i))
            cards << writer.card(int(i));
    return cards;
}

QByteArray vcardFileFromBatch(const ExchangeBatch &batch, VCardVersion version)
{
    CardWriter writer(batch, version);
    writer.prepare();
    // A large file is written in parts at once, each by a thread of its
    // own, and the parts joined in their order: the same bytes either way.
    const qsizetype count = batch.records.size();
    // written[0] is read below, so there has to be at least one part, even for an empty batch.
    const int parts = partsOf(count, CardsPerPart);
    std::vector<QByteArray> written(static_cast<std::size_t>(parts));
    runOverItems(count, parts, [&](int part, qsizetype begin, qsizetype end) {
        // Each part has a buffer of its own, so the threads never append to the same one. For 4096
        // records the reserve is 4096 * 512 bytes, or 2 MiB.
        QByteArray &out = written[std::size_t(part)];
        // About what a card takes without a picture; the pages not written to cost nothing.
        out.reserve((end - begin) * 512);
        for (qsizetype i = begin; i < end; ++i)
            if (writer.written(i))
                writer.write(out, int(i));
    });
    // The first buffer is moved, not copied, and becomes the start of the file. Adding up the
    // sizes first lets the rest be appended after a single growth.
    QByteArray out = std::move(written[0]);
    qsizetype size = out.size();
    for (std::size_t part = 1; part < written.size(); ++part)
        size += written[part].size();
    out.reserve(size);
    for (std::size_t part = 1; part < written.size(); ++part) {
        out.append(written[part]);
        // Frees each part right after it is copied, so that the memory of the parts is given back
        // while the file is joined.
        written[part] = {};
    }
    return out;
}

} // namespace tovaro
