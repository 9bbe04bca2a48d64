#pragma once
// The Find and Replace dialog: three pages (Text, Tag, Meta) in tabs, each
// with its query fields, the scope list, the three options and its own
// "&Find", "Cancel" and "&Help" buttons. The options and the scope follow
// the user from page to page; the Text page keeps a history of find and
// replace texts. History, options, scope and the last page are kept in the
// "find-replace" section of the profile and read back when the dialog opens.
//
// The Tag page offers the elements and attributes of the element list file
// "fnrelem.cfg" (the application directory's, else the one installed with
// the program); the Meta page offers the meta names of the link map.
//
// Used on the GUI thread only. Refusals go through the caller's prompt.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "find/FindRequest.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace corvell {

class UserPrompt;

namespace find_dialog_text {
inline constexpr std::string_view kNoFindText =
    "You must provide a value for the \"Find what\" entry field for a Text search.";
inline constexpr std::string_view kNoFilesSelected =
    "There are no files selected to search.\nChange the search to \"Project\" or \"Site\" or, exit the dialog and "
    "select files.";
inline constexpr std::string_view kNoElement = "You must provide a value for the \"Element\" entry field.";
inline constexpr std::string_view kNoReplacementElement =
    "You must provide a value for the \"Element\" entry field in both the \"Find what\" and \"Replace with\" areas.";
inline constexpr std::string_view kAttributeNeedsValue =
    "Attributes must be specified with both a name and a value for a Tag search";
inline constexpr std::string_view kReplacementAttributeNeedsValue =
    "The replacement attribute must be specified with both a name and a value for a Tag replace";
}  // namespace find_dialog_text

// Profile keys of the dialog.
namespace find_settings {
inline constexpr std::string_view kSection = "find-replace";
inline constexpr std::string_view kFindWhat = "findwhat";        // findwhat1 .. findwhat5
inline constexpr std::string_view kReplaceWith = "replacewith";  // replacewith1 .. replacewith5
inline constexpr std::string_view kMatchCase = "matchcase";
inline constexpr std::string_view kUsePattern = "usepattern";
inline constexpr std::string_view kWholeWord = "wholeword";
inline constexpr std::string_view kSearchScope = "searchscope";
inline constexpr std::string_view kLastTab = "lasttab";
inline constexpr int kHistorySize = 5;
}  // namespace find_settings

inline constexpr const char* kElementListFile = "fnrelem.cfg";

// The pages by their tab index, which is also the query kind they make.
enum class FindPage : int { Text = 0, Tag = 1, Meta = 2 };

// The values every page holds and hands on to the others.
struct FindPageOptions {
    bool matchCase = false;
    bool usePattern = false;
    bool wholeWords = false;
    int scopeIndex = 0;  // 0 "Selected files only", 1 "Site (linked files)", 2 "Project (all files)"
    bool operator==(const FindPageOptions&) const = default;
};

// One entry of the element list file: an element and its attributes as
// one text ("SRC ALT WIDTH HEIGHT").
struct ElementListEntry {
    std::string element;
    std::string attributes;
};

// Reads an element list file: each line with a space gives an element (the
// text before the first space) and its attributes (the rest, trimmed). A
// missing or unreadable file gives none.
std::vector<ElementListEntry> readElementList(const std::filesystem::path& path);
// Where the element list is read from: the application directory's file
// when there is one, else the one installed with the program (share/corvell
// beside the program's bin folder, then the system's data folders); the
// application directory's path when none exists.
std::filesystem::path elementListPath(const std::string& applicationDirectory);

class FindReplaceDialog;

// The controls every page has. A page's own fields sit above them.
class FindReplacePage : public QWidget {
    Q_OBJECT
public:
    explicit FindReplacePage(QWidget* parent = nullptr);

    virtual FindPage page() const = 0;
    FindPageOptions options() const;
    void setOptions(const FindPageOptions& options);
    // Shows or hides the replacement fields and their labels.
    void setReplaceMode(bool replaceMode);
    // The first refusal of the page's values, or an empty text.
    virtual QString check(bool replaceMode, int selectedFiles) const = 0;
    // The page's query and options into request (kind, options, scope,
    // strings; the replacement strings only in replace mode).
    void fillRequest(FindRequest& request, bool replaceMode) const;
    virtual QWidget* firstField() const = 0;

    QComboBox* scopeList() const { return m_scope; }
    QCheckBox* wholeWordsBox() const { return m_wholeWords; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QCheckBox* patternBox() const { return m_pattern; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* helpButton() const { return m_help; }

signals:
    void confirmed();
    void cancelled();
    void helpRequested();

protected:
    virtual void fillStrings(FindStrings& find, FindStrings& replace) const = 0;
    // The grid the page's own fields go into.
    QGridLayout* fields() const { return m_fields; }
    // A replacement field or label: hidden in find mode.
    void addReplacementWidget(QWidget* widget) { m_replacement.push_back(widget); }
    // "Find what:" and "Replace with:" labels.
    QLabel* findWhatLabel() const { return m_findWhat; }
    QLabel* replaceWithLabel() const { return m_replaceWith; }

    // Helpers for the pages' combo boxes.
    static QComboBox* historyCombo(QWidget* parent);
    static QComboBox* sortedCombo(QWidget* parent);
    static void addSorted(QComboBox* combo, const QString& text, const QString& attributes = QString());
    static void fillSorted(QComboBox* combo, const QStringList& texts);

private:
    QGridLayout* m_fields = nullptr;
    QLabel* m_findWhat = nullptr;
    QLabel* m_replaceWith = nullptr;
    QComboBox* m_scope = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_pattern = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    std::vector<QWidget*> m_replacement;
};

class FindReplaceTextPage : public FindReplacePage {
    Q_OBJECT
public:
    explicit FindReplaceTextPage(QWidget* parent = nullptr);
    FindPage page() const override { return FindPage::Text; }
    QString check(bool replaceMode, int selectedFiles) const override;
    QWidget* firstField() const override;

    QComboBox* findText() const { return m_findText; }
    QComboBox* replaceText() const { return m_replaceText; }
    // Puts a typed find text (and a typed, non-empty replace text) at the
    // top of its history, also when it is further down already.
    void rememberTypedTexts();

protected:
    void fillStrings(FindStrings& find, FindStrings& replace) const override;

private:
    QComboBox* m_findText = nullptr;
    QComboBox* m_replaceText = nullptr;
    bool m_findPicked = false;  // the find text was picked from the history, not typed
    bool m_replacePicked = false;
};

class FindReplaceTagPage : public FindReplacePage {
    Q_OBJECT
public:
    explicit FindReplaceTagPage(QWidget* parent = nullptr);
    FindPage page() const override { return FindPage::Tag; }
    QString check(bool replaceMode, int selectedFiles) const override;
    QWidget* firstField() const override;
    // Fills both element lists from the element list.
    void setElementList(const std::vector<ElementListEntry>& entries);

    QComboBox* element() const { return m_element; }
    QComboBox* attribute() const { return m_attribute; }
    QLineEdit* value() const { return m_value; }
    QComboBox* replacementElement() const { return m_replacementElement; }
    QComboBox* replacementAttribute() const { return m_replacementAttribute; }
    QLineEdit* replacementValue() const { return m_replacementValue; }

protected:
    void fillStrings(FindStrings& find, FindStrings& replace) const override;

private:
    void elementPicked(int index);
    void replacementElementPicked(int index);

    QComboBox* m_element = nullptr;
    QComboBox* m_attribute = nullptr;
    QLineEdit* m_value = nullptr;
    QComboBox* m_replacementElement = nullptr;
    QComboBox* m_replacementAttribute = nullptr;
    QLineEdit* m_replacementValue = nullptr;
};

class FindReplaceMetaPage : public FindReplacePage {
    Q_OBJECT
public:
    explicit FindReplaceMetaPage(QWidget* parent = nullptr);
    FindPage page() const override { return FindPage::Meta; }
    QString check(bool replaceMode, int selectedFiles) const override;
    QWidget* firstField() const override;
    void setMetaNames(const QStringList& names);

    QComboBox* name() const { return m_name; }
    QLineEdit* content() const { return m_content; }
    QComboBox* replacementName() const { return m_replacementName; }
    QLineEdit* replacementContent() const { return m_replacementContent; }

protected:
    void fillStrings(FindStrings& find, FindStrings& replace) const override;

private:
    QComboBox* m_name = nullptr;
    QLineEdit* m_content = nullptr;
    QComboBox* m_replacementName = nullptr;
    QLineEdit* m_replacementContent = nullptr;
};

class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        bool replaceMode = false;
        std::vector<std::string> metaNames;  // in byte order
        int selectedFiles = 0;               // selected site files of the project
        std::string applicationDirectory;    // where fnrelem.cfg is looked for first
        std::filesystem::path profilePath;   // the settings file
        UserPrompt* prompt = nullptr;        // refusals; none shows nothing
    };

    explicit FindReplaceDialog(Setup setup, QWidget* parent = nullptr);

    // -1 while open, 1 when a page was confirmed, 0 when cancelled.
    int findResult() const { return m_result; }
    FindPage activePage() const { return m_active; }
    // The request of the active page, as confirmed.
    FindRequest request() const;

    QTabWidget* tabs() const { return m_tabs; }
    FindReplacePage* page(FindPage page) const;
    FindReplaceTextPage* textPage() const { return m_text; }
    FindReplaceTagPage* tagPage() const { return m_tag; }
    FindReplaceMetaPage* metaPage() const { return m_meta; }

    // What "&Find" on the active page does: checks, remembers and saves, or
    // shows the first refusal and stays open.
    void confirm();
    // Cancel, Escape or closing the window: nothing is saved.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadSettings();
    void saveSettings() const;
    void pageActivated(int index);
    void showHelp() const;
    void refuse(const QString& text) const;

    Setup m_setup;
    QTabWidget* m_tabs = nullptr;
    FindReplaceTextPage* m_text = nullptr;
    FindReplaceTagPage* m_tag = nullptr;
    FindReplaceMetaPage* m_meta = nullptr;
    FindPage m_active = FindPage::Text;
    int m_result = -1;
    bool m_elementsLoaded = false;
    bool m_metaNamesLoaded = false;
};

}  // namespace corvell
