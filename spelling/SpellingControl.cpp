// SPDX-License-Identifier: MIT
#include "SpellingControl.h"

#include "EditBuffer.h"
#include "MarkupColouring.h"
#include "Speller.h"
#include "SpellingLanguages.h"
#include "SpellingSettings.h"
#include "SpellingUnderlines.h"
#include "SpellingWords.h"

#include <QAction>
#include <QActionGroup>
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <utility>

#include <sys/resource.h>
#include <unistd.h>

SpellingControl::SpellingControl(EditBuffer *textArea, const MenuItems &items, const QString &settingsFolder,
                                 QObject *parent)
    : QObject(parent), m_textArea(textArea), m_items(items), m_settingsFolder(settingsFolder)
{
    m_items.spelling->setToolTipsVisible(true);
    m_items.checkSpelling->setCheckable(true);
    m_items.checkSpelling->setChecked(false);
    enableItems();
    m_textArea->setContextMenuItems(
        [this](int position, QObject *menuParent) { return contextMenuItems(position, menuParent); });
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(0);
    connect(&m_searchTimer, &QTimer::timeout, this, &SpellingControl::searchSlice);
}

SpellingControl::~SpellingControl()
{
    // The status bar may be gone already: nothing is told.
    m_lookingShown = false;
    stopSearch();
    if (m_loader)
        m_loader->wait();
    if (!m_textArea)
        return;
    m_textArea->setContextMenuItems({});
    if (m_underlines)
        m_textArea->markupColouring()->removeLayer(m_underlines.get());
}

void SpellingControl::startAfterFirstPaint()
{
    if (isStarted() || m_waitingForPaint)
        return;
    m_waitingForPaint = true;
    m_textArea->viewport()->installEventFilter(this);
    startInBackground();
}

bool SpellingControl::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type is asked first: while the text area is being destroyed, its viewport still
    // sends events here, and the text area is no longer one to be asked anything.
    if (event->type() == QEvent::Paint && m_waitingForPaint && watched == m_textArea->viewport()) {
        m_waitingForPaint = false;
        m_textArea->viewport()->removeEventFilter(this);
        // After the paint under way has reached the screen.
        QTimer::singleShot(0, this, &SpellingControl::startWithLoadedSpeller);
    } else if (event->type() == QEvent::PaletteChange && m_underlines && watched == m_textArea) {
        const QColor before = m_underlines->colour();
        m_underlines->setPalette(m_textArea->palette());
        if (m_underlines->colour() != before && isChecking())
            redraw();
    }
    return QObject::eventFilter(watched, event);
}

void SpellingControl::startInBackground()
{
    if (isStarted() || m_loader)
        return;
    const QString settingsFolder = m_settingsFolder;
    m_loader.reset(QThread::create([this, settingsFolder] {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        auto speller = std::make_unique<Speller>();
        // The kept language's dictionary too, so that start() need not load another.
        const QString language = settingsFolder.isEmpty() ? QString() : SpellingSettings::read(settingsFolder).language;
        if (!language.isEmpty() && speller->languages().contains(language))
            speller->setLanguage(language);
        m_loaded = std::move(speller);
    }));
    connect(m_loader.get(), &QThread::finished, this, &SpellingControl::startWithLoadedSpeller, Qt::QueuedConnection);
    m_loader->start();
}

void SpellingControl::startWithLoadedSpeller()
{
    // Once both the first paint and the checker are there; start() may have taken it already.
    if (m_waitingForPaint || !m_loader || !m_loader->isFinished())
        return;
    m_loader->wait();
    m_loader.reset();
    start(std::move(m_loaded));
}

void SpellingControl::start(std::unique_ptr<Speller> speller)
{
    if (m_loader) {
        m_loader->wait();
        m_loader.reset();
        if (!speller)
            speller = std::move(m_loaded);
        m_loaded.reset();
    }
    if (isStarted())
        return;
    if (m_waitingForPaint) {
        m_waitingForPaint = false;
        m_textArea->viewport()->removeEventFilter(this);
    }
    m_speller = speller ? std::move(speller) : std::make_unique<Speller>();
    const SpellingSettings::Settings settings =
        m_settingsFolder.isEmpty() ? SpellingSettings::Settings() : SpellingSettings::read(m_settingsFolder);
    m_checking = settings.checkSpelling;
    if (!settings.language.isEmpty() && m_speller->languages().contains(settings.language))
        m_speller->setLanguage(settings.language);
    m_textArea->installEventFilter(this);
    fillLanguages();
    resetUnderlines();
    connect(m_textArea->editStream(), &EditStream::changed, this, &SpellingControl::followChange, Qt::UniqueConnection);
    // Moving the caret out of the word being typed checks it.
    connect(m_textArea, &EditBuffer::cursorPositionChanged, this, [this] {
        if (!isChecking())
            return;
        if (const std::optional<int> left = m_underlines->caretMoved(m_textArea->textCursor().position()))
            m_textArea->redrawBlock(m_textArea->document()->findBlock(*left));
    });
    if (!m_speller->isAvailable())
        emit message(m_speller->unavailableReason());
    enableItems();
}

// A new layer, which knows nothing of the blocks checked before, in place of the former one.
void SpellingControl::resetUnderlines()
{
    MarkupColouring *const colouring = m_textArea->markupColouring();
    if (m_underlines)
        colouring->removeLayer(m_underlines.get());
    m_underlines = std::make_unique<SpellingUnderlines>(*m_speller);
    m_underlines->setPalette(m_textArea->palette());
    if (isChecking())
        colouring->addLayer(m_underlines.get());
    m_textArea->viewport()->update();
}

void SpellingControl::followChange(const TextChange &change)
{
    // A new text (Open, New, another document shown) may give its blocks the keys that those of
    // the former text had: what was checked of those goes.
    if (change.wholeText)
        resetUnderlines();
    // What the search has read would no longer match the text.
    if (m_search)
        stopSearch();
}

bool SpellingControl::isChecking() const
{
    return m_checking && m_speller && m_speller->isAvailable();
}

void SpellingControl::fillLanguages()
{
    delete m_languages;
    m_languages = new QActionGroup(this);
    m_languages->setExclusive(true);
    m_items.language->clear();
    for (const QString &language : m_speller->languages()) {
        QAction *const action = m_items.language->addAction(SpellingLanguages::readableName(language));
        action->setObjectName(QStringLiteral("Language_") + language);
        action->setCheckable(true);
        action->setChecked(language == m_speller->language());
        action->setData(language);
        m_languages->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] { chooseLanguage(language); });
    }
}

void SpellingControl::enableItems()
{
    const bool available = m_speller && m_speller->isAvailable();
    // Until the checker has started there is nothing to say about it.
    const QString why = m_speller && !available ? m_speller->unavailableReason() : QString();
    const QList<QAction *> items = {m_items.checkSpelling, m_items.language->menuAction(), m_items.next,
                                    m_items.previous};
    for (QAction *item : items) {
        item->setEnabled(available &&
                         (isChecking() || item == m_items.checkSpelling || item == m_items.language->menuAction()));
        item->setToolTip(why);
    }
    m_items.checkSpelling->setChecked(isChecking());
}

void SpellingControl::saveSettings()
{
    if (m_settingsFolder.isEmpty())
        return;
    SpellingSettings::Settings settings = SpellingSettings::read(m_settingsFolder);
    settings.checkSpelling = m_checking;
    settings.language = m_speller->language();
    if (const std::optional<QString> failure = SpellingSettings::write(m_settingsFolder, settings))
        emit message(*failure);
}

void SpellingControl::redraw()
{
    m_textArea->redrawLayers();
}

void SpellingControl::setChecking(bool on)
{
    if (!m_speller || !m_speller->isAvailable()) {
        enableItems();
        return;
    }
    if (on != m_checking) {
        m_checking = on;
        stopSearch();
        if (on)
            m_textArea->markupColouring()->addLayer(m_underlines.get());
        else
            m_textArea->markupColouring()->removeLayer(m_underlines.get());
        m_textArea->viewport()->update();
        saveSettings();
    }
    enableItems();
}

bool SpellingControl::chooseLanguage(const QString &language)
{
    if (!m_speller)
        return false;
    stopSearch();
    const bool chosen = m_speller->setLanguage(language);
    if (chosen) {
        saveSettings();
        // Nothing that was checked before holds for the new language: a layer that knows nothing
        // reads every line on the screen again, however its lines were checked or cached.
        resetUnderlines();
        redraw();
    } else {
        emit message(QStringLiteral("The spelling dictionary for %1 could not be loaded.")
                         .arg(SpellingLanguages::readableName(language)));
    }
    for (QAction *action : m_languages->actions())
        action->setChecked(action->data().toString() == m_speller->language());
    return chosen;
}

QString SpellingControl::lookingMessage()
{
    return QStringLiteral("Looking for misspelt words\u2026");
}

void SpellingControl::goToMisspelling(bool forward)
{
    if (!isChecking())
        return;
    if (m_search && m_searchForward == forward)
        return;
    stopSearch();
    const QTextDocument *document = m_textArea->document();
    const QTextCursor cursor = m_textArea->textCursor();
    const int at = forward ? cursor.selectionEnd() : cursor.selectionStart();
    const QTextBlock block = document->findBlock(at);
    m_search = std::make_unique<SpellingWords::MisspellingSearch>(document->blockCount(), block.blockNumber(),
                                                                  at - block.position(), forward);
    m_searchForward = forward;
    m_searchFrom = at;
    // The author has gone elsewhere (a change of the text ends it too, see followChange()).
    const auto end = [this] { stopSearch(); };
    m_searchEnds = {connect(m_textArea, &EditBuffer::cursorPositionChanged, this, end)};
    searchSlice();
}

void SpellingControl::stopSearch()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_searchEnds))
        disconnect(connection);
    m_searchEnds.clear();
    m_searchTimer.stop();
    m_search.reset();
    if (std::exchange(m_lookingShown, false))
        emit message(QString());
}

// Lines are read for this long at a time, so that keys and paints wait no longer.
void SpellingControl::searchSlice()
{
    constexpr int SliceMs = 10;
    constexpr int LinesBetweenClocks = 64;
    if (!m_search || !m_textArea)
        return;
    const QTextDocument *document = m_textArea->document();
    const auto lineText = [document](int line) { return document->findBlockByNumber(line).text(); };
    const auto isCorrect = [this](QStringView word) { return m_speller->isCorrect(word); };
    QElapsedTimer clock;
    clock.start();
    while (!m_search->readLines(LinesBetweenClocks, lineText, isCorrect)) {
        if (clock.elapsed() >= SliceMs) {
            if (!std::exchange(m_lookingShown, true))
                emit message(lookingMessage());
            m_searchTimer.start();
            return;
        }
    }
    const std::optional<SpellingWords::Place> place = m_search->found();
    const int at = m_searchFrom;
    const bool forward = m_searchForward;
    stopSearch();
    if (!place) {
        emit message(QStringLiteral("No misspelt words"));
        return;
    }
    const int start = document->findBlockByNumber(place->line).position() + place->start;
    if (forward ? start < at : start > at) {
        m_wentRound = forward ? QStringLiteral("Checked past the end: went on from the start")
                              : QStringLiteral("Checked past the start: went on from the end");
        emit message(m_wentRound);
    } else if (!m_wentRound.isEmpty()) {
        emit messageWithdrawn(std::exchange(m_wentRound, QString()));
    }
    QTextCursor selection(m_textArea->document());
    selection.setPosition(start);
    selection.setPosition(start + place->length, QTextCursor::KeepAnchor);
    m_textArea->setTextCursor(selection);
    m_textArea->ensureCursorVisible();
}

QList<QAction *> SpellingControl::contextMenuItems(int position, QObject *parent)
{
    QList<QAction *> items;
    if (!isChecking())
        return items;
    const QTextBlock block = m_textArea->document()->findBlock(position);
    const QString text = block.text();
    const int offset = position - block.position();
    // The word that the place is in, or just after.
    const QList<ArticleWords::Word> words = SpellingWords::wordsToCheck(text, qMax(0, offset - 1), offset + 1);
    const auto word = std::find_if(words.cbegin(), words.cend(), [offset](const ArticleWords::Word &candidate) {
        return candidate.start <= offset && offset <= candidate.end;
    });
    if (word == words.cend() || m_speller->isCorrect(word->text))
        return items;
    const int start = block.position() + word->start;
    const int length = word->end - word->start;
    const QString spelt = word->text;
    const QStringList suggestions = m_speller->suggestions(spelt, 8);
    for (int i = 0; i < suggestions.size(); ++i) {
        QString caption = suggestions.at(i);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto *action = new QAction(caption, parent);
        action->setObjectName(QStringLiteral("Suggestion%1").arg(i + 1));
        const QString replacement = SpellingWords::suggestionAsText(suggestions.at(i));
        connect(action, &QAction::triggered, this, [this, start, length, replacement] {
            // One step of the text area's undo, which the drafts and the colours follow as typing.
            m_textArea->replaceRanges({{start, length, replacement}});
        });
        items.append(action);
    }
    if (suggestions.isEmpty()) {
        auto *none = new QAction(QStringLiteral("No suggestions"), parent);
        none->setObjectName(QStringLiteral("NoSuggestions1"));
        none->setEnabled(false);
        items.append(none);
    }
    auto *separator = new QAction(parent);
    separator->setSeparator(true);
    items.append(separator);
    auto *add = new QAction(QStringLiteral("Add to Dictionary"), parent);
    add->setObjectName(QStringLiteral("AddToDictionary1"));
    connect(add, &QAction::triggered, this, [this, spelt] {
        if (!m_speller->addToDictionary(spelt))
            emit message(QStringLiteral("\"%1\" could not be added to the dictionary").arg(spelt));
        redraw();
    });
    items.append(add);
    auto *ignore = new QAction(QStringLiteral("Ignore All"), parent);
    ignore->setObjectName(QStringLiteral("IgnoreAll1"));
    connect(ignore, &QAction::triggered, this, [this, spelt] {
        m_speller->ignoreAll(spelt);
        redraw();
    });
    items.append(ignore);
    return items;
}
