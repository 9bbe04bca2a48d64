/*
 * Lets the user describe a find or replace on a Text, Tag or Meta page and turns the active page
 * into a FindRequest. The constructor builds the pages and loads the saved settings; pageActivated
 * then carries the shared options from page to page and fills the element and meta lists when
 * their page is first shown. On confirm, the active page's check and a trial PageFind must both
 * pass before the typed texts are remembered, the settings saved and the dialog accepted. Typing
 * in a find field also fills its replacement counterpart, so a replace starts from the text being
 * searched for.
 */
#include "app/find/FindReplaceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "app/HelpManual.h"
#include "find/PageFind.h"
#include "project/UserPrompt.h"
#include "support/IniFile.h"

namespace corvell {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QString& s) { return s.toStdString(); }

std::string historyKey(std::string_view stem, int number) { return std::string(stem) + std::to_string(number); }

// The attribute text of an element list entry, kept with the entry.
constexpr int kAttributesRole = Qt::UserRole;

QStringList attributeWords(const QString& attributes) { return attributes.split(' ', Qt::SkipEmptyParts); }

}  // namespace

// ---- Element list ------------------------------------------------------------

std::vector<ElementListEntry> readElementList(const std::filesystem::path& path) {
    // Reads one element per line, its name up to the first space and its attributes after it: "IMG
    // SRC ALT" gives "IMG" and "SRC ALT". A file that cannot be opened gives an empty list.
    std::vector<ElementListEntry> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // The file is opened in binary mode, so a carriage return before the line feed stays in the
    // line and has to be stripped here.
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        const std::size_t space = line.find(' ');
        // A line without a space is skipped, even if it names an element. "BR" followed by a space
        // is kept, with empty attributes.
        if (space == std::string::npos) continue;
        std::string rest = line.substr(space + 1);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!rest.empty() && blank(rest.back())) rest.pop_back();
        std::size_t lead = 0;
        while (lead < rest.size() && blank(rest[lead])) ++lead;
        out.push_back({line.substr(0, space), rest.substr(lead)});
    }
    return out;
}

std::filesystem::path elementListPath(const std::string& applicationDirectory) {
    // An empty application directory stands for the root folder.
    std::filesystem::path own =
        std::filesystem::path(applicationDirectory.empty() ? std::string("/") : applicationDirectory) /
        kElementListFile;
    // The error_code form of is_regular_file reports trouble as false instead of throwing, so a
    // folder that cannot be read just moves the search on.
    std::error_code ec;
    if (std::filesystem::is_regular_file(own, ec)) return own;
    // The shared folders are tried in order: first the one beside the program's own folder, then
    // the standard data locations. With the program in /usr/bin, cleanPath turns the first into
    // /usr/share/corvell.
    QStringList shared{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/corvell"))};
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        shared << QDir(dir).filePath(QStringLiteral("corvell"));
    for (const QString& dir : shared) {
        std::filesystem::path candidate = std::filesystem::path(QDir::cleanPath(dir).toStdString()) / kElementListFile;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    // Nothing was found, so the first choice is returned although it is no regular file;
    // readElementList then gives an empty list if it cannot be opened.
    return own;
}

// ---- Common page -------------------------------------------------------------

FindReplacePage::FindReplacePage(QWidget* parent) : QWidget(parent) {
    // The grid starts empty. Each derived page places its own fields in it, along with the two
    // labels made here.
    m_fields = new QGridLayout;
    m_findWhat = new QLabel(tr("Find what:"), this);
    m_replaceWith = new QLabel(tr("Replace with:"), this);
    addReplacementWidget(m_replaceWith);

    m_scope = new QComboBox(this);
    // The order of these entries is part of the code: index 0 is what the pages' checks take for
    // "Selected files only", scopeForListIndex translates the index, and loadSettings clamps the
    // saved value to 0 to 2.
    m_scope->addItems({tr("Selected files only"), tr("Site (linked files)"), tr("Project (all files)")});
    auto* search = new QLabel(tr("Search:"), this);
    search->setBuddy(m_scope);
    m_wholeWords = new QCheckBox(tr("Find &whole words only"), this);
    m_matchCase = new QCheckBox(tr("Matc&h case"), this);
    m_pattern = new QCheckBox(tr("Use &pattern matching"), this);
    m_find = new QPushButton(tr("&Find"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_help = new QPushButton(tr("&Help"), this);
    connect(m_find, &QPushButton::clicked, this, &FindReplacePage::confirmed);
    connect(m_cancel, &QPushButton::clicked, this, &FindReplacePage::cancelled);
    connect(m_help, &QPushButton::clicked, this, &FindReplacePage::helpRequested);

    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(search);
    scopeRow->addWidget(m_scope);
    scopeRow->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(m_fields);
    left->addLayout(scopeRow);
    left->addWidget(m_wholeWords);
    left->addWidget(m_matchCase);
    left->addWidget(m_pattern);
    left->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_find);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_help);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

FindPageOptions FindReplacePage::options() const {
    FindPageOptions o;
    o.matchCase = m_matchCase->isChecked();
    o.usePattern = m_pattern->isChecked();
    o.wholeWords = m_wholeWords->isChecked();
    o.scopeIndex = m_scope->currentIndex();
    return o;
}

void FindReplacePage::setOptions(const FindPageOptions& o) {
    m_matchCase->setChecked(o.matchCase);
    m_pattern->setChecked(o.usePattern);
    m_wholeWords->setChecked(o.wholeWords);
    // An index outside the list falls back to 0, so the scope box always has a selection.
    m_scope->setCurrentIndex(o.scopeIndex >= 0 && o.scopeIndex < m_scope->count() ? o.scopeIndex : 0);
}

void FindReplacePage::setReplaceMode(bool replaceMode) {
    // Only widgets registered through addReplacementWidget are switched. A new replacement field
    // that is not registered would stay visible in a plain find.
    for (QWidget* w : m_replacement) w->setVisible(replaceMode);
}

void FindReplacePage::fillRequest(FindRequest& request, bool replaceMode) const {
    const FindPageOptions o = options();
    // The page number is cast straight to FindKind, so the two enumerations must keep the same
    // order.
    request.kind = static_cast<FindKind>(page());
    request.options = FindOptions{o.usePattern, o.wholeWords, o.matchCase};
    request.scope = scopeForListIndex(o.scopeIndex);
    request.replaceMode = replaceMode;
    FindStrings replace;
    // The page fills both sets of strings whatever the mode, because hidden replacement fields
    // still follow the typing in the find fields. In a plain find the replacement set is thrown
    // away on the next line.
    fillStrings(request.find, replace);
    request.replace = replaceMode ? replace : FindStrings{};
}

QComboBox* FindReplacePage::historyCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Without NoInsert, Qt would add the typed text to the list on Return. The text page adds it
    // itself, once the request has been accepted.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(24);
    return combo;
}

QComboBox* FindReplacePage::sortedCombo(QWidget* parent) {
    auto* combo = historyCombo(parent);
    // The combo does not sort by itself; its order comes from filling it through addSorted.
    combo->setMinimumContentsLength(10);
    return combo;
}

void FindReplacePage::addSorted(QComboBox* combo, const QString& text, const QString& attributes) {
    // Finds the first entry that sorts after the text, ignoring case: "B" added to "A" and "IMG"
    // goes to index 1. Equal texts do not stop the scan, so a duplicate lands behind the earlier
    // one. The attributes are stored as the item's user data.
    int at = 0;
    while (at < combo->count() && QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
    combo->insertItem(at, text, attributes);
}

void FindReplacePage::fillSorted(QComboBox* combo, const QStringList& texts) {
    combo->clear();
    for (const QString& t : texts) addSorted(combo, t);
    // Qt selects the first item put into an empty combo, so the edit text is cleared to leave the
    // field blank.
    combo->clearEditText();
}

// ---- Text page ---------------------------------------------------------------

FindReplaceTextPage::FindReplaceTextPage(QWidget* parent) : FindReplacePage(parent) {
    m_findText = historyCombo(this);
    m_replaceText = historyCombo(this);
    addReplacementWidget(m_replaceText);
    findWhatLabel()->setBuddy(m_findText);
    replaceWithLabel()->setBuddy(m_replaceText);
    fields()->addWidget(findWhatLabel(), 0, 0);
    fields()->addWidget(m_findText, 0, 1);
    fields()->addWidget(replaceWithLabel(), 1, 0);
    fields()->addWidget(m_replaceText, 1, 1);

    // textEdited fires for the user's typing only, not for setEditText. The copy into the replace
    // field therefore does not reach that field's own handler, and its picked flag has to be
    // cleared here too.
    connect(m_findText->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_findPicked = false;
        m_replacePicked = false;
        m_replaceText->setEditText(text);
    });
    connect(m_findText, &QComboBox::activated, this, [this] { m_findPicked = true; });
    connect(m_replaceText->lineEdit(), &QLineEdit::textEdited, this, [this] { m_replacePicked = false; });
    connect(m_replaceText, &QComboBox::activated, this, [this] { m_replacePicked = true; });
}

QWidget* FindReplaceTextPage::firstField() const { return m_findText; }

QString FindReplaceTextPage::check(bool, int selectedFiles) const {
    // An empty answer means the page accepts its input; otherwise the answer is the message to
    // show. The first failing test wins.
    if (m_findText->currentText().isEmpty()) return qs(find_dialog_text::kNoFindText);
    if (options().scopeIndex == 0 && selectedFiles == 0) return qs(find_dialog_text::kNoFilesSelected);
    return {};
}

void FindReplaceTextPage::fillStrings(FindStrings& find, FindStrings& replace) const {
    find.text = str(m_findText->currentText());
    replace.text = str(m_replaceText->currentText());
}

void FindReplaceTextPage::rememberTypedTexts() {
    const auto remember = [](QComboBox* combo, bool picked) {
        const QString text = combo->currentText();
        // A text picked from the list is already in the history, so only typed, non-empty text is
        // added.
        if (picked || text.isEmpty()) return;
        // New text goes to the top because saveSettings writes the list from the top down: typing
        // "c" over "a", "b" gives "c", "a", "b", and entries beyond the history size are not
        // saved.
        combo->insertItem(0, text);
        combo->setCurrentIndex(0);
    };
    remember(m_findText, m_findPicked);
    remember(m_replaceText, m_replacePicked);
    // Both texts are now in their lists, so a second call without further typing adds nothing.
    m_findPicked = m_replacePicked = true;
}

// ---- Tag page ----------------------------------------------------------------

FindReplaceTagPage::FindReplaceTagPage(QWidget* parent) : FindReplacePage(parent) {
    m_element = sortedCombo(this);
    m_attribute = sortedCombo(this);
    m_value = new QLineEdit(this);
    m_replacementElement = sortedCombo(this);
    m_replacementAttribute = sortedCombo(this);
    m_replacementValue = new QLineEdit(this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_replacementElement, m_replacementAttribute, m_replacementValue})
        addReplacementWidget(w);
    findWhatLabel()->setBuddy(m_element);
    replaceWithLabel()->setBuddy(m_replacementElement);
    // Column 0 is left to the "Find what:" and "Replace with:" labels, so the headings start at 1.
    int column = 1;
    for (const QString& heading : {tr("Element"), tr("Attribute"), tr("Attribute Value")})
        fields()->addWidget(new QLabel(heading, this), 0, column++);
    fields()->addWidget(findWhatLabel(), 1, 0);
    fields()->addWidget(m_element, 1, 1);
    fields()->addWidget(m_attribute, 1, 2);
    fields()->addWidget(m_value, 1, 3);
    fields()->addWidget(replaceWithLabel(), 2, 0);
    fields()->addWidget(m_replacementElement, 2, 1);
    fields()->addWidget(m_replacementAttribute, 2, 2);
    fields()->addWidget(m_replacementValue, 2, 3);

    connect(m_element, &QComboBox::activated, this, &FindReplaceTagPage::elementPicked);
    // The attribute lists belong to the element last picked. Once another name is typed they no
    // longer apply, so both are emptied along with their edit text.
    connect(m_element->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_replacementElement->setEditText(text);
        for (QComboBox* list : {m_attribute, m_replacementAttribute}) {
            list->clear();
            list->clearEditText();
        }
    });
    connect(m_replacementElement, &QComboBox::activated, this, &FindReplaceTagPage::replacementElementPicked);
    // Typing a replacement element touches only the replacement side; the find side keeps its
    // attributes.
    connect(m_replacementElement->lineEdit(), &QLineEdit::textEdited, this, [this] {
        m_replacementAttribute->clear();
        m_replacementAttribute->clearEditText();
    });
    connect(m_attribute->lineEdit(), &QLineEdit::textEdited, m_replacementAttribute, &QComboBox::setEditText);
    // Picking from a list does not emit textEdited, so it needs its own connection to carry the
    // attribute across.
    connect(m_attribute, &QComboBox::activated, this,
            [this](int index) { m_replacementAttribute->setEditText(m_attribute->itemText(index)); });
    connect(m_value, &QLineEdit::textEdited, m_replacementValue, &QLineEdit::setText);
}

QWidget* FindReplaceTagPage::firstField() const { return m_element; }

void FindReplaceTagPage::setElementList(const std::vector<ElementListEntry>& entries) {
    for (QComboBox* list : {m_element, m_replacementElement}) {
        list->clear();
        list->clearEditText();
    }
    // Both lists get the same entries in the same order, so one index names the same element in
    // both. elementPicked and the loop below rely on that.
    for (const ElementListEntry& e : entries)
        for (QComboBox* list : {m_element, m_replacementElement}) addSorted(list, qs(e.element));
    // An element named on two lines keeps the later line's attributes.
    for (const ElementListEntry& e : entries) {
        // MatchFixedString ignores case and findText returns the first match, so "img" finds an
        // entry "IMG".
        const int index = m_element->findText(qs(e.element), Qt::MatchFixedString);
        if (index < 0) continue;
        for (QComboBox* list : {m_element, m_replacementElement})
            list->setItemData(index, qs(e.attributes), kAttributesRole);
    }
    // Index -1 leaves both fields without a chosen element, instead of the first one Qt selected
    // during filling.
    for (QComboBox* list : {m_element, m_replacementElement}) list->setCurrentIndex(-1);
}

void FindReplaceTagPage::elementPicked(int index) {
    m_attribute->clear();
    // setCurrentIndex does not emit activated, so replacementElementPicked has to be called by
    // hand to refill the replacement attributes. The index is valid there because both lists share
    // one order.
    m_replacementElement->setCurrentIndex(index);
    replacementElementPicked(index);
    const QString attributes = m_element->itemData(index, kAttributesRole).toString();
    fillSorted(m_attribute, attributeWords(attributes));
}

void FindReplaceTagPage::replacementElementPicked(int index) {
    fillSorted(m_replacementAttribute,
               attributeWords(m_replacementElement->itemData(index, kAttributesRole).toString()));
}

QString FindReplaceTagPage::check(bool replaceMode, int selectedFiles) const {
    // Refuses in this order: missing elements, a half-filled attribute pair, then the scope.
    // Replacement fields count only in replace mode, since they are hidden otherwise.
    const bool attribute = !m_attribute->currentText().isEmpty();
    const bool value = !m_value->text().isEmpty();
    const bool replacementAttribute = !m_replacementAttribute->currentText().isEmpty();
    const bool replacementValue = !m_replacementValue->text().isEmpty();
    if (m_element->currentText().isEmpty()) return qs(find_dialog_text::kNoElement);
    if (replaceMode && m_replacementElement->currentText().isEmpty())
        return qs(find_dialog_text::kNoReplacementElement);
    // Attribute and value go together: both empty searches for the element alone, both filled
    // narrows it, and "ALT" without a value is refused.
    if (attribute != value) return qs(find_dialog_text::kAttributeNeedsValue);
    if (replaceMode && replacementAttribute != replacementValue)
        return qs(find_dialog_text::kReplacementAttributeNeedsValue);
    if (options().scopeIndex == 0 && selectedFiles == 0) return qs(find_dialog_text::kNoFilesSelected);
    return {};
}

void FindReplaceTagPage::fillStrings(FindStrings& find, FindStrings& replace) const {
    find.element = str(m_element->currentText());
    find.attribute = str(m_attribute->currentText());
    find.value = str(m_value->text());
    replace.element = str(m_replacementElement->currentText());
    replace.attribute = str(m_replacementAttribute->currentText());
    replace.value = str(m_replacementValue->text());
}

// ---- Meta page ---------------------------------------------------------------

FindReplaceMetaPage::FindReplaceMetaPage(QWidget* parent) : FindReplacePage(parent) {
    m_name = sortedCombo(this);
    m_content = new QLineEdit(this);
    m_replacementName = sortedCombo(this);
    m_replacementContent = new QLineEdit(this);
    auto* name = new QLabel(tr("Name:"), this);
    auto* content = new QLabel(tr("Content:"), this);
    auto* replacementName = new QLabel(tr("Name:"), this);
    auto* replacementContent = new QLabel(tr("Content:"), this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{replacementName, replacementContent, m_replacementName, m_replacementContent})
        addReplacementWidget(w);
    name->setBuddy(m_name);
    content->setBuddy(m_content);
    replacementName->setBuddy(m_replacementName);
    replacementContent->setBuddy(m_replacementContent);
    // The two headings span both columns because each has a name row and a content row beneath it.
    fields()->addWidget(findWhatLabel(), 0, 0, 1, 2);
    fields()->addWidget(name, 1, 0);
    fields()->addWidget(m_name, 1, 1);
    fields()->addWidget(content, 2, 0);
    fields()->addWidget(m_content, 2, 1);
    fields()->addWidget(replaceWithLabel(), 3, 0, 1, 2);
    fields()->addWidget(replacementName, 4, 0);
    fields()->addWidget(m_replacementName, 4, 1);
    fields()->addWidget(replacementContent, 5, 0);
    fields()->addWidget(m_replacementContent, 5, 1);

    // Typed names and contents are copied to the replacement fields, which the user can then
    // change without affecting the find side.
    connect(m_name->lineEdit(), &QLineEdit::textEdited, m_replacementName, &QComboBox::setEditText);
    connect(m_content, &QLineEdit::textEdited, m_replacementContent, &QLineEdit::setText);
}

QWidget* FindReplaceMetaPage::firstField() const { return m_name; }

void FindReplaceMetaPage::setMetaNames(const QStringList& names) {
    // Both lists offer the same names, sorted without regard to case by fillSorted, and both
    // fields start blank.
    fillSorted(m_name, names);
    fillSorted(m_replacementName, names);
}

QString FindReplaceMetaPage::check(bool, int selectedFiles) const {
    // The scope is the only thing tested here, so an empty name or content does not stop the
    // request at this point.
    if (options().scopeIndex == 0 && selectedFiles == 0) return qs(find_dialog_text::kNoFilesSelected);
    return {};
}

void FindReplaceMetaPage::fillStrings(FindStrings& find, FindStrings& replace) const {
    find.metaName = str(m_name->currentText());
    find.metaContent = str(m_content->text());
    replace.metaName = str(m_replacementName->currentText());
    replace.metaContent = str(m_replacementContent->text());
}

// ---- Dialog ------------------------------------------------------------------

FindReplaceDialog::FindReplaceDialog(Setup setup, QWidget* parent) : QDialog(parent), m_setup(std::move(setup)) {
    setWindowTitle(qs(m_setup.replaceMode ? find_text::kReplaceCaption : find_text::kFindCaption));
    m_tabs = new QTabWidget(this);
    m_text = new FindReplaceTextPage(m_tabs);
    m_tag = new FindReplaceTagPage(m_tabs);
    m_meta = new FindReplaceMetaPage(m_tabs);
    // pageActivated casts the tab index to FindPage, so the tabs must be added in the order of
    // that enumeration.
    m_tabs->addTab(m_text, tr("Text"));
    m_tabs->addTab(m_tag, tr("Tag"));
    m_tabs->addTab(m_meta, tr("Meta"));
    for (FindReplacePage* p : std::initializer_list<FindReplacePage*>{m_text, m_tag, m_meta}) {
        p->setReplaceMode(m_setup.replaceMode);
        connect(p, &FindReplacePage::confirmed, this, &FindReplaceDialog::confirm);
        connect(p, &FindReplacePage::cancelled, this, &FindReplaceDialog::reject);
        connect(p, &FindReplacePage::helpRequested, this, &FindReplaceDialog::showHelp);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    m_text->findButton()->setDefault(true);

    // The settings are loaded before currentChanged is connected, so choosing the last tab does
    // not reach pageActivated through the signal; loadSettings calls it directly instead.
    loadSettings();
    connect(m_tabs, &QTabWidget::currentChanged, this, &FindReplaceDialog::pageActivated);
}

FindReplacePage* FindReplaceDialog::page(FindPage page) const {
    switch (page) {
        case FindPage::Text: return m_text;
        case FindPage::Tag: return m_tag;
        case FindPage::Meta: return m_meta;
    }
    // Reached only for a value outside the enumeration; the text page serves as the fallback.
    return m_text;
}

void FindReplaceDialog::loadSettings() {
    namespace s = find_settings;
    const IniFile profile(m_setup.profilePath);
    // History keys are a stem followed by a number from 1 up. Empty or absent ones are skipped, so
    // gaps in the file close up in the list.
    for (int i = 1; i <= s::kHistorySize; ++i) {
        const std::string find = profile.getString(s::kSection, historyKey(s::kFindWhat, i), "");
        if (!find.empty()) m_text->findText()->addItem(qs(find));
        const std::string replace = profile.getString(s::kSection, historyKey(s::kReplaceWith, i), "");
        if (!replace.empty()) m_text->replaceText()->addItem(qs(replace));
    }
    for (QComboBox* combo : {m_text->findText(), m_text->replaceText()}) {
        // Adding the first entry selected it; undoing that makes both fields start blank, with the
        // history only in the list.
        combo->setCurrentIndex(-1);
        combo->clearEditText();
    }
    FindPageOptions o;
    o.matchCase = profile.getInt(s::kSection, s::kMatchCase, 0) != 0;
    o.usePattern = profile.getInt(s::kSection, s::kUsePattern, 0) != 0;
    o.wholeWords = profile.getInt(s::kSection, s::kWholeWord, 0) != 0;
    // A scope outside the list is pulled to the nearest entry: 7 becomes 2 and -1 becomes 0.
    o.scopeIndex = std::clamp(profile.getInt(s::kSection, s::kSearchScope, 0), 0, 2);
    for (FindPage p : {FindPage::Text, FindPage::Tag, FindPage::Meta}) page(p)->setOptions(o);
    const int last = profile.getInt(s::kSection, s::kLastTab, 0);
    // Any other value, 0 included, leaves the first tab showing, which needs no lists loaded.
    if (last == 1 || last == 2) {
        m_tabs->setCurrentIndex(last);
        pageActivated(last);
    }
}

void FindReplaceDialog::saveSettings() const {
    namespace s = find_settings;
    IniFile profile(m_setup.profilePath);
    // The active page's options are the ones to save, because changes made there reach the other
    // pages only when the user switches tabs.
    const FindPageOptions o = page(m_active)->options();
    (void)profile.writeInt(s::kSection, s::kMatchCase, o.matchCase ? 1 : 0);
    (void)profile.writeInt(s::kSection, s::kUsePattern, o.usePattern ? 1 : 0);
    (void)profile.writeInt(s::kSection, s::kWholeWord, o.wholeWords ? 1 : 0);
    (void)profile.writeInt(s::kSection, s::kSearchScope, o.scopeIndex);
    const auto saveHistory = [&profile](const QComboBox* combo, std::string_view stem) {
        for (int i = 1; i <= s::kHistorySize; ++i) {
            const std::string key = historyKey(stem, i);
            // Numbers beyond the end of the list are removed, so texts from a longer, older
            // history do not come back. With three entries, numbers 1 to 3 are written and any
            // higher ones up to the history size are deleted.
            if (i <= combo->count()) (void)profile.writeString(s::kSection, key, str(combo->itemText(i - 1)));
            else (void)profile.removeKey(s::kSection, key);
        }
    };
    saveHistory(m_text->findText(), s::kFindWhat);
    saveHistory(m_text->replaceText(), s::kReplaceWith);
    (void)profile.writeInt(s::kSection, s::kLastTab, static_cast<int>(m_active));
}

void FindReplaceDialog::pageActivated(int index) {
    // Qt reports -1 when no tab is current, and such an index must not be cast to a page.
    if (index < 0 || index > 2) return;
    const auto now = static_cast<FindPage>(index);
    if (now != m_active) {
        // The options and the scope follow the user to the page shown.
        const FindPageOptions o = page(m_active)->options();
        for (FindPage p : {FindPage::Text, FindPage::Tag, FindPage::Meta})
            if (p != m_active) page(p)->setOptions(o);
    }
    m_active = now;
    page(now)->findButton()->setDefault(true);
    // The element file is looked up and read only when the Tag page is first activated. The flag
    // keeps a later visit from refilling the lists and wiping what the user has entered.
    if (now == FindPage::Tag && !m_elementsLoaded) {
        m_elementsLoaded = true;
        m_tag->setElementList(readElementList(elementListPath(m_setup.applicationDirectory)));
    }
    // The meta names load once for the same reason: filling the lists clears both name fields.
    if (now == FindPage::Meta && !m_metaNamesLoaded) {
        m_metaNamesLoaded = true;
        QStringList names;
        for (const std::string& n : m_setup.metaNames) names << qs(n);
        m_meta->setMetaNames(names);
    }
    // While the dialog is still hidden, as during loadSettings, the focus is left to showEvent.
    if (isVisible()) page(now)->firstField()->setFocus();
}

void FindReplaceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    page(m_active)->firstField()->setFocus();
}

FindRequest FindReplaceDialog::request() const {
    FindRequest r;
    // The request is built from the fields as they stand at the time of the call, so it serves
    // both the trial in confirm and the caller once the dialog has closed.
    page(m_active)->fillRequest(r, m_setup.replaceMode);
    return r;
}

void FindReplaceDialog::refuse(const QString& text) const {
    if (m_setup.prompt) m_setup.prompt->message(str(text), kAppTitle);
}

void FindReplaceDialog::confirm() {
    FindReplacePage* p = page(m_active);
    // A refusal leaves the dialog open with its fields untouched and nothing saved, so the user
    // can correct the entry.
    const QString refusal = p->check(m_setup.replaceMode, m_setup.selectedFiles);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    // A pattern that does not compile would find nothing: say why instead.
    const PageFind find(request());
    if (!find.usable()) {
        refuse(qs(find.error()));
        return;
    }
    // The typed texts must enter the lists before saveSettings, which writes the history from the
    // lists and not from the edit fields.
    if (m_active == FindPage::Text) m_text->rememberTypedTexts();
    saveSettings();
    // runFindCommand goes on to search only when findResult() is 1, so the result is set before
    // accept() ends the dialog.
    m_result = 1;
    accept();
}

void FindReplaceDialog::reject() {
    // Escape and the window's close box come through here as well as Cancel, and none of them
    // saves the settings.
    m_result = 0;
    QDialog::reject();
}

void FindReplaceDialog::showHelp() const {
    if (m_setup.prompt) showManual(*m_setup.prompt);
}

}  // namespace corvell
