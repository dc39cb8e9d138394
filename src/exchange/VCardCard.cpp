/*
 * Turns one decoded card into the column values of a person or place record, plus the addresses,
 * related people and names that go with it. The card is walked several times: first for the group
 * labels, then for its kind, then for a person's names and alias, and last property by property,
 * since the later steps depend on what the earlier ones settled. Text that has no column, or does
 * not fit the one it has, becomes a labelled line, and those lines are joined with the first note
 * into the Description at the end. A place's first address goes through placeFromAddress, whose
 * leftovers join the same lines.
 */
#include "exchange/VCardCard.h"

#include "exchange/VCardFields.h"

#include <QHash>

namespace tovaro::vcardfields {

using namespace Qt::StringLiterals;

namespace {

// Relations and types are one line of text: a parameter or a label may hold more.
QString oneLine(QString text)
{
    // The pair CR LF goes first, so that one line break becomes one space and not two.
    text.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
    return text.trimmed();
}

// Each TYPE value is split at commas once more, so a single value "voice, fax" gives the two types
// voice and fax. Blank parts are dropped and the card's own case is kept; callers that compare use
// lowered().
QStringList typesOf(const VCardProperty &property)
{
    QStringList types;
    for (const QString &type : property.parameter(u"TYPE"_s))
        for (const QString &part : type.split(u','))
            if (!oneLine(part).isEmpty())
                types << oneLine(part);
    return types;
}

// The parameter's values are joined with commas again, so a relation that was split at a comma
// comes back as one text. Empty when the parameter is missing.
QString relationOf(const VCardProperty &property)
{
    return oneLine(property.parameter(u"X-RELATION"_s).join(u','));
}

QStringList lowered(const QStringList &types)
{
    QStringList out;
    for (const QString &type : types)
        out << type.toLower();
    return out;
}

// Joins the parts of a structured value with plain semicolons. The parts are already unescaped, so
// a semicolon inside one can no longer be told from a separator; the result is for reading, not
// for parsing.
QString textOf(const VCardProperty &property)
{
    if (isStructured(property.name) && property.components.size() > 1)
        return property.components.join(u';');
    return property.value;
}

bool isLocationKind(const QString &value)
{
    return value.trimmed().compare(u"location"_s, Qt::CaseInsensitive) == 0;
}

bool isKindProperty(const QString &name)
{
    return name == u"KIND"_s || name == u"X-ADDRESSBOOKSERVER-KIND"_s || name == u"X-KIND"_s;
}

// Good for one card and one call of read(), which moves the result out. It holds the card by
// reference, and m_fn and m_alias point into the card's property list, so the card must stay alive
// and unchanged meanwhile.
class CardReader
{
public:
    explicit CardReader(const VCard &card)
        : m_card(card)
    {
        // Labels are gathered before anything else because an X-ABLABEL may stand after the
        // property it labels. Groups are lower-cased here and in groupLabel, so item1 and ITEM1
        // match; of two labels for one group the later wins.
        for (const VCardProperty &property : card.properties)
            if (property.name == u"X-ABLABEL"_s && !property.group.isEmpty())
                m_labels.insert(property.group.toLower(), oneLine(cleanLabel(property.value.trimmed())));
    }

    CardRead read()
    {
        m_read.record.line = m_card.line;
        // The kind needs a pass of its own: it may stand below the properties whose reading
        // depends on it. One location among several kind properties is enough to make a place.
        for (const VCardProperty &property : m_card.properties)
            if (isKindProperty(property.name) && isLocationKind(property.value))
                m_read.record.kind = RecordKind::Place;
        m_place = m_read.record.kind == RecordKind::Place;
        // These choices look at the whole card, so they are made before the loop, which then
        // recognises the chosen properties by address and does not keep them a second time.
        if (!m_place) {
            readNames();
            m_alias = aliasProperty();
        }
        for (const VCardProperty &property : m_card.properties)
            readProperty(property);
        // The name made from the address is only a fallback for a card without a usable FN. It has
        // to wait until the loop is over, as FN may follow ADR.
        if (m_place && !m_read.record.values.contains(u"Name"_s) && !m_read.address.isEmpty())
            setValue(u"Name"_s, derivedPlaceName(m_read.address));
        // Comes after the fallback, so that a derived name is listed too.
        if (m_place && m_read.record.values.contains(u"Name"_s))
            m_read.names << m_read.record.values.value(u"Name"_s).toString();
        sortKeptLines(m_kept);
        const QString description = joinDescription(m_note, m_kept);
        if (!description.isEmpty())
            m_read.record.values.insert(u"Description"_s, description);
        // Kept lines count here through the Description they were joined into, so this must follow
        // that insert. A kind alone does not make a card count as filled: one with nothing but
        // KIND:location is empty.
        m_read.empty = m_read.record.values.isEmpty() && m_read.record.pictureBytes.isEmpty()
                       && m_read.record.uid.isEmpty() && m_read.addresses.isEmpty() && m_read.related.isEmpty();
        // A member is not moved implicitly on return; without std::move the picture bytes and
        // lists would be copied, at least as shared handles.
        return std::move(m_read);
    }

private:
    void keep(const QString &label, const QString &type, const QString &value)
    {
        if (!value.trimmed().isEmpty())
            m_kept << KeptLine{label, type, value};
    }

    // Empty text never enters the map, so a column given an empty value still counts as free for
    // the next property.
    void setValue(const QString &column, const QString &value)
    {
        if (!value.isEmpty())
            m_read.record.values.insert(column, value);
    }

    // The text cut to its column, the whole of it kept when cut.
    void setText(const QString &column, const QString &text, int width, const QString &label)
    {
        const QString value = text.trimmed();
        const QString fitted = cutToColumn(value, width);
        setValue(column, fitted);
        if (fitted != value)
            keep(label, {}, value);
    }

    // The X-ABLABEL of the property's item group, cleaned; empty when none.
    QString groupLabel(const VCardProperty &property) const
    {
        return property.group.isEmpty() ? QString() : m_labels.value(property.group.toLower());
    }

    bool isFree(const QString &column) const { return !m_read.record.values.contains(column); }

    // A group's label takes the place of the TYPEs: a number labelled "Boat" with TYPE=CELL gives
    // "Boat", and without the label "CELL".
    QString typeText(const VCardProperty &property) const
    {
        const QString label = groupLabel(property);
        return label.isEmpty() ? typesOf(property).join(u',') : label;
    }

    void readNames()
    {
        QStringList parts;
        // N holds family, given, additional, prefix and suffix in that order. A value without
        // semicolons is taken whole as the family name.
        if (const VCardProperty *n = m_card.property(u"N"_s))
            parts = n->components.size() > 1 ? n->components : QStringList{n->value};
        // Short N values are padded, and a missing N becomes five empty parts, so the fixed
        // indexes 0 to 4 below are valid.
        while (parts.size() < 5)
            parts << QString();
        for (QString &part : parts)
            part = part.trimmed();
        const VCardProperty *fnProperty = m_card.property(u"FN"_s);
        const QString fn = fnProperty ? fnProperty->value.trimmed() : QString();
        QString family = parts[0], given = parts[1], additional = parts[2];
        // Only when N names nobody is FN split at its spaces: "Anna Maria Berg Holm" gives Anna as
        // first name, Holm as last and "Maria Berg" as middle name. A single word becomes the
        // first name. As fn is trimmed and not empty, there is at least one word.
        if (family.isEmpty() && given.isEmpty() && additional.isEmpty() && !fn.isEmpty()) {
            const QStringList words = fn.split(u' ', Qt::SkipEmptyParts);
            given = words.first();
            if (words.size() > 1)
                family = words.last();
            if (words.size() > 2)
                additional = words.mid(1, words.size() - 2).join(u' ');
        }
        setText(u"FirstName"_s, given, 15, u"First name"_s);
        setText(u"MiddleName"_s, additional, 15, u"Middle name"_s);
        setText(u"LastName"_s, family, 15, u"Last name"_s);
        keep(u"Name prefix"_s, {}, parts[3]);
        keep(u"Name suffix"_s, {}, parts[4]);
        QStringList composed;
        for (const QString &part : {given, additional, family})
            if (!part.isEmpty())
                composed << part;
        // The comparison uses the uncut names, so a name shortened for its column does not count
        // as different. "Anna Berg" beside N:Berg;Anna adds no line, while "Dr. Anna Berg" is
        // kept.
        if (!fn.isEmpty() && fn != composed.join(u' '))
            keep(u"Full name"_s, {}, fn);
        if (!fn.isEmpty())
            m_read.names << fn;
        if (!composed.isEmpty())
            m_read.names << composed.join(u' ');
        // Remembered so that readProperty passes over this FN and keeps only further ones.
        m_fn = fnProperty;
    }

    // The first e-mail address the column holds, else the first nickname.
    const VCardProperty *aliasProperty() const
    {
        // An address of more than 50 characters is passed over, since a cut e-mail address would
        // no longer work; it ends up as a kept line. An address that fits wins over a nickname
        // even when the nickname comes first. A nickname may be longer, as setText cuts it and
        // keeps the whole.
        for (const VCardProperty &property : m_card.properties)
            if (property.name == u"EMAIL"_s && isEmailAddress(property.value.trimmed())
                && characterCount(property.value.trimmed()) <= 50)
                return &property;
        for (const VCardProperty &property : m_card.properties)
            if (property.name == u"NICKNAME"_s && !property.value.trimmed().isEmpty())
                return &property;
        return nullptr;
    }

    // The order of the branches matters. Several test m_place or a free column as well as the
    // name, and a property that fails the test falls through to the keeping branches at the end. A
    // name that no branch takes and that has no kept label is dropped.
    void readProperty(const VCardProperty &property)
    {
        const QString &name = property.name;
        if (name == u"FN"_s) {
            if (m_place && !m_nameSeen)
                setText(u"Name"_s, property.value, 50, u"Name"_s);
            else if (&property != m_fn)
                keep(m_place ? u"Name"_s : u"Full name"_s, {}, property.value);
            m_nameSeen = true;
        } else if (name == u"N"_s || name == u"VERSION"_s) {
            // the names are read first
        } else if (isKindProperty(name)) {
            const QString kind = property.value.trimmed();
            // An individual is the ordinary case and a location already shows in the record's
            // kind, so only other kinds, such as group, leave a line.
            if (!isLocationKind(kind) && kind.compare(u"individual"_s, Qt::CaseInsensitive) != 0)
                keep(u"Kind"_s, {}, kind);
        } else if (name == u"TITLE"_s && !m_place) {
            if (isFree(u"JobTitle"_s) && !m_titleSeen)
                setText(u"JobTitle"_s, property.value, 50, u"Job title"_s);
            else
                keep(u"Job title"_s, typeText(property), property.value);
            m_titleSeen = true;
        } else if ((name == u"EMAIL"_s || name == u"NICKNAME"_s) && !m_place) {
            // Compared by address, not by text: a second EMAIL with the same value is still kept
            // as a line of its own.
            if (&property == m_alias) {
                setText(u"Alias"_s, property.value, 50, u"Nickname"_s);
                keep(u"Alias type"_s, {}, typeText(property));
            } else {
                keep(name == u"EMAIL"_s ? u"E-mail"_s : u"Nickname"_s, typeText(property), property.value.trimmed());
            }
        } else if (name == u"TEL"_s) {
            readPhone(property);
        } else if (name == u"BDAY"_s && !m_place) {
            readBirthday(property);
        } else if (name == u"NOTE"_s) {
            QString text = property.value;
            text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
            // The first note opens the description as free text; later ones become labelled lines.
            if (!m_noteSeen)
                m_note = text;
            else
                keep(u"Note"_s, typeText(property), text);
            m_noteSeen = true;
        } else if (name == u"PHOTO"_s) {
            readPhoto(property);
        } else if (name == u"UID"_s) {
            if (m_read.record.uid.isEmpty())
                m_read.record.uid = bareUid(property.value.trimmed());
        } else if (name == u"ADR"_s) {
            readAddress(property);
        } else if ((name == u"GEO"_s || name == u"X-GPSLOCATION"_s) && m_place && isFree(u"GPSLocation"_s)) {
            QString text = textOf(property).trimmed();
            // Both spellings of GEO end up alike: "geo:48.2,16.4" loses its four-character prefix
            // and "48.2;16.4" gets a comma, each giving "48.2,16.4".
            if (name == u"GEO"_s) {
                if (text.startsWith(u"geo:"_s, Qt::CaseInsensitive))
                    text = text.mid(4);
                text.replace(u';', u',');
            }
            // Too long a position is not cut, because a shortened coordinate would name another
            // spot. It is kept as the card wrote it.
            if (characterCount(text) <= 30)
                setValue(u"GPSLocation"_s, text);
            else
                keep(u"Location"_s, {}, textOf(property));
        } else if (name == u"RELATED"_s) {
            readRelated(property);
        } else if (name == u"X-ABRELATEDNAMES"_s) {
            readRelatedName(property);
        } else if (const QString label = keptLabelOf(name); !label.isEmpty()) {
            keep(label, typeText(property), textOf(property));
        } else if (name == u"GEO"_s || name == u"TITLE"_s || name == u"BDAY"_s || name == u"EMAIL"_s
                   || name == u"NICKNAME"_s) {
            // Reached by the properties the branches above turned away: a GEO of a person or one
            // that finds the column taken, and a place's TITLE, BDAY, EMAIL or NICKNAME, for which
            // a place has no column.
            keep(name == u"GEO"_s     ? u"Location"_s
                 : name == u"TITLE"_s ? u"Job title"_s
                 : name == u"BDAY"_s  ? u"Birthday"_s
                 : name == u"EMAIL"_s ? u"E-mail"_s
                                      : u"Nickname"_s,
                 typeText(property), textOf(property));
        }
    }

    void readPhone(const VCardProperty &property)
    {
        const QString text = property.value.trimmed();
        if (text.isEmpty())
            return;
        const QStringList types = typesOf(property);
        const QString type = typeText(property);
        const std::optional<QString> masked = maskedPhone(text);
        // A person's numbers fill Phone1 and Phone2 in card order, whatever their types, with the
        // type kept as a line. A third number, or one without a masked form, falls to the last
        // line of the method.
        if (!m_place) {
            for (const auto &[column, label] :
                 {std::pair{u"Phone1"_s, u"Phone 1 type"_s}, std::pair{u"Phone2"_s, u"Phone 2 type"_s}}) {
                if (masked && isFree(column)) {
                    setValue(column, *masked);
                    keep(label, {}, type);
                    return;
                }
            }
        } else {
            const QStringList lower = lowered(types);
            auto column = u"OtherNumber"_s;
            auto label = u"Other # type"_s;
            QString canonical;
            // The tests run from the most specific type to the least: "voice,fax" is a fax number,
            // not a voice number. With no known type the number goes to OtherNumber and canonical
            // stays empty.
            if (lower.contains(u"fax"_s)) {
                column = u"FaxNumber"_s, label = u"Fax # type"_s, canonical = u"fax"_s;
            } else if (lower.contains(u"modem"_s) || lower.contains(u"data"_s) || lower.contains(u"isdn"_s)
                       || lower.contains(u"bbs"_s)) {
                column = u"DataNumber"_s, label = u"Data # type"_s, canonical = u"modem"_s;
            } else if (lower.contains(u"voice"_s)) {
                column = u"VoiceNumber"_s, label = u"Voice # type"_s, canonical = u"voice"_s;
            }
            if (masked && isFree(column)) {
                setValue(column, *masked);
                // The type is kept only when it says more than the column does: "FAX" in FaxNumber
                // adds nothing, "work,fax" leaves a line.
                if (type.compare(canonical, Qt::CaseInsensitive) != 0)
                    keep(label, {}, type);
                return;
            }
        }
        keep(u"Phone"_s, type, text);
    }

    void readBirthday(const VCardProperty &property)
    {
        const QString text = property.value.trimmed();
        if (text.isEmpty())
            return;
        // A birthday marked VALUE=text is free wording, such as "circa 1800", and is kept as
        // written without trying to read a date from it.
        const bool asText = property.parameter(u"VALUE"_s).value(0).compare(u"text"_s, Qt::CaseInsensitive) == 0;
        std::optional<QString> stored = asText ? std::nullopt : storedDate(text);
        // Apple's exporter writes a birthday without a year in the year it names here.
        const QString omitYear = property.parameter(u"X-APPLE-OMIT-YEAR"_s).value(0);
        // The placeholder year must not be stored as a real one. With 1604 named and a stored date
        // of 1604-05-12, mid(5, 5) takes "05-12" and the line reads "--05-12".
        if (stored && !omitYear.isEmpty() && stored->startsWith(omitYear)) {
            keep(u"Birthday"_s, {}, u"--"_s + stored->mid(5, 5));
            return;
        }
        if (stored && isFree(u"DateOfBirth"_s))
            setValue(u"DateOfBirth"_s, *stored);
        else
            keep(u"Birthday"_s, {}, text);
    }

    void readPhoto(const VCardProperty &property)
    {
        // Separates a picture written into the card from a reference to one. A reference is kept
        // as text; inline data that gave no bytes is not, so that raw base64 does not land in the
        // description.
        const QString encoding = property.parameter(u"ENCODING"_s).value(0).toUpper();
        // The reader names the media type of a data: URI even when its base64 does not decode.
        const bool inline64 = encoding == u"B"_s || encoding == u"BASE64"_s || !property.mediaType.isEmpty();
        if (!property.binary.isEmpty()) {
            if (m_read.record.pictureBytes.isEmpty()) {
                m_read.record.pictureBytes = property.binary;
                // A picture without a media type is taken to be a JPEG.
                m_read.record.pictureType = property.mediaType.isEmpty() ? u"image/jpeg"_s : property.mediaType;
            } else {
                m_read.notes << u"line %1: a second PHOTO was left out"_s.arg(property.line);
            }
        } else if (!inline64) {
            keep(u"Photo"_s, typeText(property), property.value.trimmed());
        }
    }

    void readAddress(const VCardProperty &property)
    {
        const QStringList parts = addressParts(property);
        // An ADR of nothing but semicolons counts as no address, and so cannot take the place's
        // one address slot.
        if (std::all_of(parts.begin(), parts.end(), [](const QString &part) { return part.isEmpty(); }))
            return;
        // A place has columns for one address, the first that is not empty; later ones are kept as
        // lines with their parts joined by semicolons.
        if (m_place) {
            if (!m_read.address.isEmpty()) {
                keep(u"Address"_s, typeText(property), parts.join(u';'));
                return;
            }
            m_read.address = parts;
            const QMap<QString, QVariant> values = placeFromAddress(parts);
            for (auto it = values.begin(); it != values.end(); ++it) {
                // placeFromAddress returns its leftovers as finished text. They are parsed back
                // into lines to be sorted with the others; inserted directly, they would be
                // overwritten when read() writes the Description.
                if (it.key() == u"Description"_s) {
                    for (const QString &line : it.value().toString().split(u'\n'))
                        if (std::optional<KeptLine> kept = parseKeptLine(line))
                            m_kept << *kept;
                } else if (it.key() != u"Name"_s) {
                    // Name is left out here, as it would otherwise occupy the column before or
                    // after FN; read() derives it again if no FN filled it.
                    m_read.record.values.insert(it.key(), it.value());
                }
            }
            keep(u"Address type"_s, {}, typeText(property));
            return;
        }
        m_read.addresses << CardAddress{
            parts, addressRelation(typesOf(property), groupLabel(property), relationOf(property)), property.line};
    }

    void readRelated(const VCardProperty &property)
    {
        CardRelated related;
        related.value = property.value.trimmed();
        related.line = property.line;
        if (related.value.isEmpty())
            return;
        // VALUE=text means the value is the other one's name; otherwise it is passed on as a
        // reference.
        related.byName = property.parameter(u"VALUE"_s).value(0).compare(u"text"_s, Qt::CaseInsensitive) == 0;
        const QStringList types = lowered(typesOf(property));
        const QString xRelation = relationOf(property);
        // Parent and child share one link type, and reversed tells the direction: unset when the
        // related one is the parent, set when it is the child. Boss and Employee work the same way
        // with the Employee type.
        if (types.contains(u"parent"_s)) {
            related.type = ExchangeLink::Type::Child;
        } else if (types.contains(u"child"_s)) {
            related.type = ExchangeLink::Type::Child;
            related.reversed = true;
        } else if (types.contains(u"co-worker"_s) && (xRelation == u"Boss"_s || xRelation == u"Employee"_s)) {
            related.type = ExchangeLink::Type::Employee;
            related.reversed = xRelation == u"Employee"_s;
        } else {
            // For other relations X-RELATION wins, then the first type found in relatedTypes(),
            // capitalised. Failing both, the first type is taken in the card's own spelling,
            // unless it is pref, which states a preference and not a relation.
            related.relation = xRelation;
            for (const QString &type : types) {
                if (!related.relation.isEmpty())
                    break;
                if (relatedTypes().contains(type))
                    related.relation = capitalised(type);
            }
            if (related.relation.isEmpty() && !types.isEmpty() && types.first() != u"pref"_s)
                related.relation = typesOf(property).first();
        }
        m_read.related << related;
    }

    // The counterpart of readRelated for labelled names: the relation comes from the group's
    // label, and the value is always a name. Manager corresponds to Boss there, so reversed stays
    // unset. Without a label the relation is empty.
    void readRelatedName(const VCardProperty &property)
    {
        CardRelated related;
        related.value = property.value.trimmed();
        related.line = property.line;
        related.byName = true;
        if (related.value.isEmpty())
            return;
        const QString label = groupLabel(property);
        if (label == u"Parent"_s) {
            related.type = ExchangeLink::Type::Child;
        } else if (label == u"Child"_s) {
            related.type = ExchangeLink::Type::Child;
            related.reversed = true;
        } else if (label == u"Manager"_s) {
            related.type = ExchangeLink::Type::Employee;
        } else {
            related.relation = label;
        }
        m_read.related << related;
    }

    const VCard &m_card;
    QHash<QString, QString> m_labels;
    CardRead m_read;
    // Lines gather here from all the readers and are sorted once at the end, so a step that adds
    // one must run before read() joins the description.
    QList<KeptLine> m_kept;
    QString m_note;
    bool m_place = false;
    bool m_nameSeen = false;
    bool m_titleSeen = false;
    bool m_noteSeen = false;
    const VCardProperty *m_fn = nullptr;
    const VCardProperty *m_alias = nullptr;
};

} // namespace

CardRead readCard(const VCard &card)
{
    return CardReader(card).read();
}

// The parts are in ADR order: PO box, extended address, street, city, region, postal code,
// country. value() gives an empty string past the end, so a shorter list is fine. Whatever has no
// column, or does not fit it, comes back under Description.
QMap<QString, QVariant> placeFromAddress(const QStringList &parts)
{
    QMap<QString, QVariant> values;
    QList<KeptLine> kept;
    auto keep = [&](const QString &label, const QString &value) {
        if (!value.isEmpty())
            kept << KeptLine{label, {}, value};
    };
    auto set = [&](const QString &column, const QString &value) {
        if (!value.isEmpty())
            values.insert(column, value);
    };
    auto setCut = [&](const QString &column, const QString &value, int width, const QString &label) {
        const QString fitted = cutToColumn(value, width);
        set(column, fitted);
        if (fitted != value)
            keep(label, value);
    };
    // Unlike a street or city, a code makes no sense when cut: "California" would turn into a
    // wrong two-letter state. It is stored whole or moved to the kept lines, and the column stays
    // unset.
    auto setWhole = [&](const QString &column, const QString &value, int width, const QString &label) {
        if (characterCount(value) <= width)
            set(column, value);
        else
            keep(label, value);
    };
    set(u"Name"_s, derivedPlaceName(parts));
    keep(u"PO box"_s, parts.value(0));
    keep(u"Extended address"_s, parts.value(1));
    setCut(u"Street"_s, parts.value(2), 60, u"Street"_s);
    setCut(u"City"_s, parts.value(3), 30, u"City"_s);
    setWhole(u"State"_s, parts.value(4), 2, u"Region"_s);
    setWhole(u"ZipCode"_s, parts.value(5), 10, u"Postal code"_s);
    keep(u"Country"_s, parts.value(6));
    sortKeptLines(kept);
    const QString description = joinDescription({}, kept);
    if (!description.isEmpty())
        values.insert(u"Description"_s, description);
    return values;
}

// Brings a UID with and without the urn:uuid: prefix to the same form. The prefix is nine
// characters long and matched in any case; the rest is returned unchanged.
QString bareUid(const QString &uid)
{
    if (uid.startsWith(u"urn:uuid:"_s, Qt::CaseInsensitive))
        return uid.mid(9);
    return uid;
}

// The most explicit source wins: X-RELATION, then the label, then the types. Home goes before work
// whatever their order in the card.
QString addressRelation(const QStringList &types, const QString &label, const QString &xRelation)
{
    if (!xRelation.isEmpty())
        return fitColumn(xRelation, 50);
    if (!label.isEmpty())
        return fitColumn(label, 50);
    const QStringList lower = lowered(types);
    if (lower.contains(u"home"_s))
        return u"Home"_s;
    if (lower.contains(u"work"_s))
        return u"Work"_s;
    // These types tell how an address is used for delivery, not whose or what it is. So pref and
    // Cottage give "Cottage", while dom and postal alone end at "Address".
    static const QStringList plain{u"pref"_s, u"postal"_s, u"parcel"_s, u"dom"_s, u"intl"_s};
    for (const QString &type : types)
        if (!plain.contains(type.toLower()))
            return fitColumn(type, 50);
    return u"Address"_s;
}

} // namespace tovaro::vcardfields
