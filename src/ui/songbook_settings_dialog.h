// The dialog 歌本设置 that "导出歌本" (and "导出新歌歌本") opens before the
// save dialog: which languages the book prints, in which order (each with
// its songs), the singer index (完整, 紧凑, 不印), the paper, the columns,
// the type size, a binding margin and the venue's name, and "约 N 页": the
// pages a book of these choices takes, counted again as they change. Owned
// by the window it is opened over, fixed in size and centred on it. The
// choices last for the run: the caller keeps them (SongbookChoices) and
// hands them back the next time.
#pragma once

#include <QDialog>
#include <QSize>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/songbook/songbook_file.h"
#include "core/songbook/songbook_options.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace karvelo {

class FitLabel;

// What was chosen: the options, their languages those ticked in the order
// given; the languages left unticked, so that a language the list gains
// later is printed unless it was left out.
struct SongbookChoices {
    SongbookOptions options;
    std::vector<std::string> leftOut;
};

class SongbookSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // The pages a book of the options takes; nullopt where it cannot be
    // counted.
    using PageCounter = std::function<std::optional<int>(const SongbookOptions&)>;

    // `languages`: the list's, in the usual order.
    SongbookSettingsDialog(QWidget* owner, const std::vector<SongbookLanguage>& languages,
                           const SongbookChoices& choices, PageCounter countPages);

    static const QSize kOuterSize;

    // The choices as the controls show them now.
    SongbookChoices choices() const;

    QListWidget* languageList() const { return languages_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* downButton() const { return down_; }
    QComboBox* paperBox() const { return paper_; }
    QComboBox* columnsBox() const { return columns_; }
    QComboBox* sizeBox() const { return size_; }
    QComboBox* indexBox() const { return index_; }
    QSpinBox* bindingBox() const { return binding_; }
    QLineEdit* venueBox() const { return venue_; }
    FitLabel* pagesLabel() const { return pages_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void move(int by);
    void recount();

    std::vector<std::string> names_;  // by the list's rows' data
    PageCounter countPages_;
    QListWidget* languages_;
    QPushButton* up_;
    QPushButton* down_;
    QComboBox* paper_;
    QComboBox* columns_;
    QComboBox* size_;
    QComboBox* index_;
    QSpinBox* binding_;
    QLineEdit* venue_;
    FitLabel* pages_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace karvelo
