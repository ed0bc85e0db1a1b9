// SPDX-License-Identifier: MIT
#include "ArticleWords.h"

#include "MarkupReader.h"

#include <QHash>

#include <algorithm>

namespace ArticleWords {

namespace {

using MarkupReader::Kind;
using MarkupReader::Span;

// How far a partial read of a long line looks beyond its window for the edges of the words and
// entities that the window cuts; a longer run is no word that a reader would check or count.
constexpr int EdgeSearch = 256;

// Decides what take() does with a character: Letter and Digit both extend the open word, Joiner
// waits to see what follows, and Other ends the word. Digit differs from Letter only in setting
// hasDigit.
enum class Role : quint8 { Letter, Digit, Joiner, Other };

Role roleOf(char32_t c)
{
    // isNumber() takes in more than decimal digits, so "²" or "½" also counts as a digit.
    if (QChar::isDigit(c) || QChar::isNumber(c))
        return Role::Digit;
    // A combining mark counts as a letter, so that "e" followed by U+0301 stays inside its word.
    if (QChar::isLetter(c) || QChar::isMark(c))
        return Role::Letter;
    // The ampersand also comes here from an entity: "AT&amp;T" reads as the one word "AT&T".
    if (c == U'\'' || c == U'\u2019' || c == U'-' || c == U'&')
        return Role::Joiner;
    return Role::Other;
}

// A character that joins an address, a file name or a URL into one token with what follows it.
bool isTokenJoiner(QChar c)
{
    static constexpr QStringView joiners = u"./\\@_:=?#%+~";
    return joiners.contains(c);
}

// Looks at one UTF-16 unit, so either half of a surrogate pair passes, whatever character the pair
// makes.
bool isWordish(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

// The accents of the named entities of the Latin letters ("&eacute;" = "e" + acute).
char16_t combiningMark(QStringView accent)
{
    if (accent == u"grave")
        return 0x0300;
    if (accent == u"acute")
        return 0x0301;
    if (accent == u"circ")
        return 0x0302;
    if (accent == u"tilde")
        return 0x0303;
    if (accent == u"uml")
        return 0x0308;
    if (accent == u"ring")
        return 0x030A;
    if (accent == u"cedil")
        return 0x0327;
    if (accent == u"caron")
        return 0x030C;
    // No mark: namedCharacter() then takes the name as unknown.
    return 0;
}

// Tries the table first, then a letter with its accent. Names are case-sensitive, as "eth" and
// "ETH" are different letters.
std::optional<char32_t> namedCharacter(QStringView name)
{
    static const QHash<QString, char32_t> names = {
        {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},      {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'},     {QStringLiteral("apos"), U'\''},   {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("rsquo"), 0x2019},  {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("szlig"), 0xDF},
        {QStringLiteral("aelig"), 0xE6},    {QStringLiteral("AElig"), 0xC6},   {QStringLiteral("oelig"), 0x153},
        {QStringLiteral("OElig"), 0x152},   {QStringLiteral("eth"), 0xF0},     {QStringLiteral("ETH"), 0xD0},
        {QStringLiteral("thorn"), 0xFE},    {QStringLiteral("THORN"), 0xDE},   {QStringLiteral("oslash"), 0xF8},
        {QStringLiteral("Oslash"), 0xD8},   {QStringLiteral("ndash"), 0x2013}, {QStringLiteral("mdash"), 0x2014},
        {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("copy"), 0xA9},    {QStringLiteral("euro"), 0x20AC},
    };
    const auto it = names.constFind(name.toString());
    if (it != names.constEnd())
        return *it;
    // A Latin letter with its accent: one character once composed, or no such entity.
    if (name.size() >= 4 && name.front().isLetter() && name.front().unicode() < 0x80) {
        const char16_t mark = combiningMark(name.sliced(1));
        if (mark != 0) {
            // For "eacute", "e" and U+0301 compose to the single character U+00E9. A pair with no
            // composed form, as "qacute" would give, stays two characters long and is refused.
            const QString composed = (QString(name.front()) + QChar(mark)).normalized(QString::NormalizationForm_C);
            if (composed.size() == 1)
                return composed.front().unicode();
        }
    }
    return std::nullopt;
}

// One character of the line as words see it: a character, or an entity standing for one.
struct Unit {
    int start = 0;
    int end = 0;
    char32_t character = 0;
    // A tag's unit keeps this default, so a tag in the middle of a word splits it in two.
    Role role = Role::Other;
    bool entity = false;
    bool unknown = false;
};

// Reads one stretch of a line: read() cuts it into units, take() gathers them into the open word,
// and endWord() turns that into a Word. The words pile up in m_words, so an object serves for one
// read. The range must lie within the line, which readWords() sees to.
class WordReader
{
public:
    WordReader(QStringView line, int from, int to) : m_line(line), m_from(from), m_to(to) {}

    QList<Word> read(const QList<Span> *givenSpans = nullptr)
    {
        const int size = int(m_line.size());
        // A partial read begins and ends at a blank or a tag's edge near the window, so that no
        // word or entity is cut.
        int scanFrom = m_from;
        // With "one two three" and the window [5, 6), the stretch widens to [4, 7), and "two" is
        // read whole.
        for (int steps = 0; scanFrom > 0 && steps < EdgeSearch && !isEdge(m_line[scanFrom - 1]); ++steps)
            --scanFrom;
        int scanTo = m_to;
        for (int steps = 0; scanTo < size && steps < EdgeSearch && !isEdge(m_line[scanTo]); ++steps)
            ++scanTo;
        QList<Span> readSpans;
        if (!givenSpans) {
            const bool mayHoldMarkup = m_line.contains(QLatin1Char('<')) || m_line.contains(QLatin1Char('&'));
            if (mayHoldMarkup) {
                readSpans = scanFrom == 0 && scanTo == size ? MarkupReader::readLine(m_line)
                                                            : MarkupReader::readLine(m_line, scanFrom, scanTo);
            }
        }
        // Given spans must be in line order and must not overlap: the search below relies on the
        // order, and the loop matches only the next span, by its exact start.
        const QList<Span> &spans = givenSpans ? *givenSpans : readSpans;
        // The first span that reaches into the stretch; one cut by its start is skipped whole.
        qsizetype nextSpan =
            std::partition_point(spans.begin(), spans.end(),
                                 [scanFrom](const Span &span) { return span.start + span.length <= scanFrom; }) -
            spans.begin();
        // Going back to the span's start lets the loop meet it there and take it as one unit,
        // rather than read its inside as text.
        if (nextSpan < spans.size() && spans.at(nextSpan).start < scanFrom)
            scanFrom = spans.at(nextSpan).start;
        for (int at = scanFrom; at < scanTo;) {
            Unit unit;
            unit.start = at;
            if (nextSpan < spans.size() && spans.at(nextSpan).start == at) {
                const Span &span = spans.at(nextSpan++);
                unit.end = span.start + span.length;
                if (span.kind == Kind::Entity) {
                    unit.entity = true;
                    const std::optional<char32_t> character = entityCharacter(m_line.sliced(at, span.length));
                    unit.unknown = !character;
                    unit.character = character.value_or(U'\uFFFD');
                    // An unknown entity counts as a letter, so it does not split its word; the
                    // word is flagged through hasUnknownEntity instead.
                    unit.role = character ? roleOf(*character) : Role::Letter;
                }
            } else {
                char32_t c = m_line[at].unicode();
                unit.end = at + 1;
                // Checked against the line's size rather than scanTo, so that a pair at the end of
                // the stretch is not halved.
                if (m_line[at].isHighSurrogate() && at + 1 < size && m_line[at + 1].isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(m_line[at], m_line[at + 1]);
                    unit.end = at + 2;
                }
                unit.character = c;
                unit.role = roleOf(c);
            }
            take(unit);
            at = unit.end;
        }
        // A word that runs up to the end of the stretch has no later unit to end it.
        endWord();
        return m_words;
    }

private:
    static bool isEdge(QChar c) { return c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>'); }

    void take(const Unit &unit)
    {
        switch (unit.role) {
        case Role::Letter:
        case Role::Digit:
            // The joiner held back now proves to stand between two parts of a word, so it goes in
            // before the new unit.
            if (!m_units.isEmpty() && m_joiner) {
                m_units.append(*m_joiner);
                m_joiner.reset();
            }
            m_units.append(unit);
            return;
        case Role::Joiner:
            // A joiner with no word before it, or straight after another joiner, ends the word:
            // "rock--roll" gives "rock" and "roll".
            if (!m_units.isEmpty() && !m_joiner) {
                m_joiner = unit;
                return;
            }
            break;
        case Role::Other:
            break;
        }
        endWord();
    }

    void endWord()
    {
        // A joiner still waiting here has nothing after it, so "dogs'" gives "dogs".
        m_joiner.reset();
        if (m_units.isEmpty())
            return;
        Word word;
        word.start = m_units.front().start;
        word.end = m_units.back().end;
        bool anyEntity = false;
        for (const Unit &unit : std::as_const(m_units)) {
            anyEntity = anyEntity || unit.entity;
            word.hasDigit = word.hasDigit || unit.role == Role::Digit;
            word.hasUnknownEntity = word.hasUnknownEntity || unit.unknown;
        }
        // For "caf&eacute;" at the line's start, text is "café", positions are 0, 1, 2, 3 and end
        // is 11.
        if (anyEntity) {
            for (const Unit &unit : std::as_const(m_units)) {
                // A character above U+FFFF becomes two UTF-16 units; each gets a position, so that
                // positions and text stay equally long.
                const QString character = QString::fromUcs4(&unit.character, 1);
                for (qsizetype i = 0; i < character.size(); ++i)
                    word.positions.append(unit.start + int(i));
                word.text += character;
            }
        } else {
            word.text = m_line.sliced(word.start, word.end - word.start).toString();
        }
        const int size = int(m_line.size());
        const auto tokenGoesOn = [&](int joiner, int beyond) {
            return joiner >= 0 && joiner < size && beyond >= 0 && beyond < size && isTokenJoiner(m_line[joiner]) &&
                   (isWordish(m_line[beyond]) || m_line[beyond] == QLatin1Char('/'));
        };
        word.inToken = tokenGoesOn(word.start - 1, word.start - 2) || tokenGoesOn(word.end, word.end + 1);
        m_units.clear();
        // Widening the stretch may have read words that lie wholly outside the window; those are
        // dropped here.
        if (word.end > m_from && word.start < m_to)
            m_words.append(std::move(word));
    }

    const QStringView m_line;
    const int m_from;
    const int m_to;
    QList<Unit> m_units;
    // Set only while m_units holds something; it joins the word only when a letter or digit
    // follows.
    std::optional<Unit> m_joiner;
    QList<Word> m_words;
};

} // namespace

// For "caf&eacute;" at the line's start, index 3 gives 3, where the entity begins, and index 4
// gives 11, the end. Without positions the index is not checked against the word's length.
int Word::lineOffset(int index) const
{
    if (positions.isEmpty())
        return start + index;
    return index >= positions.size() ? end : positions.at(index);
}

std::optional<char32_t> entityCharacter(QStringView entity)
{
    // The least size of three leaves at least one character between "&" and ";", which the front()
    // calls below need.
    if (entity.size() < 3 || entity.front() != QLatin1Char('&') || entity.back() != QLatin1Char(';'))
        return std::nullopt;
    const QStringView body = entity.sliced(1, entity.size() - 2);
    if (body.front() != QLatin1Char('#'))
        return namedCharacter(body);
    const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
    const QStringView digits = body.sliced(hex ? 2 : 1);
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, hex ? 16 : 10);
    // Zero, values beyond Unicode's last code point and lone surrogates stand for no character.
    // "&#233;" and "&#xE9;" both pass, as the same value.
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

QList<Word> readWords(QStringView line)
{
    return WordReader(line, 0, int(line.size())).read();
}

QList<Word> readWords(QStringView line, int from, int to)
{
    from = qBound(0, from, int(line.size()));
    // Bounded below by from, so a range given backwards becomes empty and yields no words.
    to = qBound(from, to, int(line.size()));
    if (from == to)
        return {};
    return WordReader(line, from, to).read();
}

QList<Word> readWords(QStringView line, int from, int to, const QList<MarkupReader::Span> &spans)
{
    from = qBound(0, from, int(line.size()));
    to = qBound(from, to, int(line.size()));
    if (from == to)
        return {};
    // The spans are passed by pointer and read only during this call; their offsets must count
    // from the start of this same line.
    return WordReader(line, from, to).read(&spans);
}

} // namespace ArticleWords
