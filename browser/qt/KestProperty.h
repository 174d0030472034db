#pragma once
// The picture properties dialog (357 "Picture Properties - <source name>"):
// a preview, the picture's referrer, notes, local name, type, size, dates,
// dimensions and rating, and for JPEG pictures the EXIF summary behind the
// "EXIF Tags" button. Notes and rating are editable; OK writes only what
// changed, each through the picture database's field update, so that a
// change made by someone else while the dialog was open is kept.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/PictureRecord.h"
#include "platform/messages/MessageTarget.h"

class CPictureDatabase;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace kv {

class CKestProperty : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 357 };
    static constexpr int kPreviewWidth = 165;
    static constexpr int kPreviewHeight = 195;
    static constexpr int kMaxNotes = 40;  // characters stored of the notes

    // `database` holds the project's pictures; the open project's when null.
    explicit CKestProperty(QWidget* parent = nullptr, CPictureDatabase* database = nullptr);
    ~CKestProperty() override;

    int32_t m_nPictureId = 0;  // set before the dialog runs

    // The data as the controls show them (UTF-8), and as opened.
    std::string m_strNotes;
    int m_nRating = 0;  // 0 "No Rating", 1..5
    std::string m_strOpenNotes;
    int m_nOpenRating = 0;
    std::string m_strExif;  // the EXIF summary, empty when none

    int DoModal();  // IDOK or IDCANCEL
    bool OnInitDialog();
    void OnOK();
    // Button 1184: the EXIF summary in a message box titled "EXIF".
    void OnExifTags();

    const std::optional<PictureRecord>& Record() const { return record_; }
    // How the EXIF box runs (tests look at it instead); the default runs it
    // modally.
    std::function<void(QMessageBox&)> m_runExifBox;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void accept() override { OnOK(); }

private:
    void UpdateData(bool save);

    CPictureDatabase* db_;
    std::optional<PictureRecord> record_;

    QLineEdit* url_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QLabel* preview_ = nullptr;
    QLineEdit* saveAs_ = nullptr;
    QLabel* type_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* created_ = nullptr;
    QLabel* downloaded_ = nullptr;
    QLabel* info_ = nullptr;
    QComboBox* rating_ = nullptr;
    QPushButton* exif_ = nullptr;
};

// The picture list control's properties handler: runs the dialog for
// `record` over `parent`; true when the user pressed OK.
bool ShowPictureProperties(QWidget* parent, CPictureDatabase& database, const PictureRecord& record);

} // namespace kv
