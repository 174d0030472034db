/*
 * Builds the picture properties dialog and its layout, then on DoModal looks up the record for
 * m_nPictureId in the database, fills the controls and renders a preview sized for the screen's
 * pixels. UpdateData moves notes and rating between the controls and the members. OnOK compares
 * them with the values saved when the dialog opened and writes each changed field on its own. The
 * EXIF button is enabled only for a JPEG with a non-empty summary; it shows the summary as an
 * escaped HTML table through m_runExifBox. m_nPictureId must be set before DoModal, because
 * OnInitDialog reads it.
 */
#include "browser/qt/KestProperty.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#include "browser/PictureProperties.h"
#include "browser/qt/ThumbView.h"
#include "core/ImageTypes.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "core/Thumbnail.h"
#include "platform/image/qt/ImageQt.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/DialogButtons.h"

namespace kv {
namespace {

// Record text is turned into display UTF-8 by DisplayUtf8 before it becomes a QString.
QString Shown(std::string_view bytes) { return QString::fromStdString(DisplayUtf8(bytes)); }

// A value label: picture data is shown as it is, never as rich text.
QLabel* Value(const char* id, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(id));
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The summary's "label:<tabs>value" lines as a table of two columns, so the
// values line up whatever the width of their label; a line without a tab
// spans both. Picture data is escaped, never taken as markup.
QString ExifTable(std::string_view summary)
{
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    while (!summary.empty()) {
        // When there is no newline, find returns npos and the min makes the line the rest of the
        // summary. For "A\tB\nC", end is 3 and the line is "A\tB"; the next pass gives end 1 and
        // the line "C".
        const size_t end = std::min(summary.find('\n'), summary.size());
        const std::string_view line = summary.substr(0, end);
        // The min keeps the cut within the summary when the last line has no newline, so the loop
        // then ends on an empty view.
        summary.remove_prefix(std::min(end + 1, summary.size()));
        // A blank line, as in "\n\n", adds no row.
        if (line.empty())
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            html += QStringLiteral("<tr><td colspan=\"2\">%1</td></tr>").arg(Shown(line).toHtmlEscaped());
            continue;
        }
        const QString label = Shown(line.substr(0, tab)).trimmed();
        // The value starts at the tab itself, so the tab and any further tabs are trimmed away.
        // "Make:\t\tCanon" gives the label "Make:" and the value "Canon".
        const QString value = Shown(line.substr(tab)).trimmed();
        html += QStringLiteral("<tr><td style=\"white-space:nowrap\">%1</td><td style=\"padding-left:12px\">%2</td></tr>")
                    .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}

QLineEdit* ReadOnlyEdit(const char* id, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    e->setReadOnly(true);
    return e;
}

} // namespace

CKestProperty::CKestProperty(QWidget* parent, CPictureDatabase* database)
    : QDialog(parent), db_(database ? database : &theProject.GetPictureDatabase())
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Picture Properties - "));

    url_ = ReadOnlyEdit("1118", this);
    // The URL field is both disabled and read-only.
    url_->setEnabled(false);
    url_->setMaxLength(256);
    notes_ = new QLineEdit(this);
    notes_->setObjectName(QStringLiteral("1119"));
    notes_->setMaxLength(256);

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("1129"));
    preview_->setFixedSize(kPreviewWidth, kPreviewHeight);
    preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    preview_->setFrameShape(QFrame::StyledPanel);

    saveAs_ = ReadOnlyEdit("1120", this);
    type_ = Value("1121", this);
    size_ = Value("1128", this);
    created_ = Value("1122", this);
    downloaded_ = Value("1123", this);
    info_ = Value("1124", this);
    // Width, height and colours have their own hidden fields; the picture
    // info line shows them.
    for (const char* id : {"1125", "1126", "1127"})
        Value(id, this)->hide();

    rating_ = new QComboBox(this);
    rating_->setObjectName(QStringLiteral("1010"));
    rating_->addItems({QStringLiteral("No Rating"), QStringLiteral("Rating 1"), QStringLiteral("Rating 2"),
                       QStringLiteral("Rating 3"), QStringLiteral("Rating 4"), QStringLiteral("Rating 5")});
    exif_ = new QPushButton(QStringLiteral("No EXIF Data"), this);
    exif_->setObjectName(QStringLiteral("1184"));
    exif_->setEnabled(false);
    connect(exif_, &QPushButton::clicked, this, &CKestProperty::OnExifTags);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("URL:"), this), 0, 0);
    top->addWidget(url_, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Notes:"), this), 1, 0);
    top->addWidget(notes_, 1, 1);

    auto* facts = new QGridLayout;
    const struct {
        const char* label;
        QWidget* value;
    } rows[] = {{"Save as:", saveAs_}, {"Type:", type_},           {"Size:", size_},
                {"Created:", created_}, {"Downloaded:", downloaded_}};
    int row = 0;
    for (const auto& r : rows) {
        facts->addWidget(new QLabel(QString::fromUtf8(r.label), this), row, 0);
        facts->addWidget(r.value, row, 1);
        ++row;
    }
    // The five fact rows take rows 0 to 4, so info, rating and EXIF take rows 5 to 7. The stretch
    // on row 8 keeps them packed at the top.
    facts->addWidget(info_, row++, 0, 1, 2);
    facts->addWidget(rating_, row++, 0, 1, 2);
    facts->addWidget(exif_, row++, 0, 1, 2, Qt::AlignLeft);
    facts->setRowStretch(row, 1);
    facts->setColumnStretch(1, 1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(preview_, 0, Qt::AlignTop);
    middle->addLayout(facts, 1);

    QDialogButtonBox* buttons = NewOkCancelButtons(this, [this] { OnOK(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addWidget(buttons);
    // The dialog is at least 70 average characters wide, whatever the font.
    setMinimumWidth(fontMetrics().averageCharWidth() * 70);

    // Tests replace this hook to inspect the box instead of running it.
    m_runExifBox = [](QMessageBox& box) { RunModalDialog(box); };
}

CKestProperty::~CKestProperty() { UnregisterWidget(this); }

int CKestProperty::DoModal()
{
    // The widget is registered only when it has no handle yet, so a second DoModal on the same
    // object does not register it twice.
    if (!WidgetHandle(this))
        RegisterWidget(this, this, 0);
    // The controls are filled before the dialog is shown, so it never appears empty.
    OnInitDialog();
    return RunModalDialog(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CKestProperty::OnInitDialog()
{
    record_ = db_->GetPictureList().FindPicture(m_nPictureId);
    // record_ stays empty here, so OnOK only closes the dialog.
    if (!record_)
        return true;  // nothing to show; OK changes nothing
    const PictureRecord& r = *record_;
    // The record stores the rating as a character. '3' gives 3; '0' or any character outside '1'
    // to '5' gives 0 ("No Rating").
    m_nRating = r.rating >= '1' && r.rating <= '5' ? r.rating - '0' : 0;
    // Notes as shown (older projects may hold Windows-1252), so that OK
    // without an edit finds nothing changed.
    m_strNotes = DisplayUtf8(r.notes.view());
    // These copies are what OnOK compares against, so only a field the user changed is written.
    m_strOpenNotes = m_strNotes;
    m_nOpenRating = m_nRating;

    url_->setText(Shown(r.referrer));
    saveAs_->setText(Shown(r.localName));
    type_->setText(QString::fromStdString(CThumbView::MediaTypeName(r.mediaType)));
    created_->setText(QString::fromStdString(CThumbView::FormatTime(r.fileTime)));
    downloaded_->setText(QString::fromStdString(CThumbView::FormatTime(r.downloadTime)));
    size_->setText(QString::fromStdString(CThumbView::FormatSize(r.fileSize)));
    info_->setText(QString::fromStdString(PictureInfoText(r)));

    // The preview is made for the screen's pixels, so it stays sharp when
    // the desktop is scaled.
    const qreal ratio = devicePixelRatioF();
    CThumbnail maker;
    // With a scale of 1.5 the box is 247 by 292, because the cast drops the fractions.
    maker.m_nBoxWidth = static_cast<int32_t>(kPreviewWidth * ratio);
    maker.m_nBoxHeight = static_cast<int32_t>(kPreviewHeight * ratio);
    const std::string source(r.sourceName.view());
    // When no thumbnail can be made, the preview stays an empty frame.
    if (const CThumbBmp* thumb = maker.MakeFromFile(r.Path().c_str(), source.c_str(), r.mediaType)) {
        QPixmap pixmap = QPixmap::fromImage(ToQImage(thumb->m_image));
        // The ratio makes the larger pixmap paint at the label's logical size.
        pixmap.setDevicePixelRatio(ratio);
        preview_->setPixmap(pixmap);
    }

    setWindowTitle(QStringLiteral("Picture Properties - %1").arg(Shown(source)));

    // For any other media type the button keeps "No EXIF Data" and stays disabled.
    if (r.mediaType == MEDIA_JPG) {
        m_strExif = ReadExifSummary(r.Path());
        if (!m_strExif.empty()) {
            exif_->setText(QStringLiteral("EXIF Tags"));
            exif_->setEnabled(true);
        }
    }
    // A project opened for reading only keeps its pictures as they are.
    notes_->setReadOnly(theProjectReadOnly);
    rating_->setEnabled(!theProjectReadOnly);
    // This pushes the members just read into the notes field and the rating box.
    UpdateData(false);
    return true;
}

void CKestProperty::UpdateData(bool save)
{
    if (save) {
        m_strNotes = notes_->text().toStdString();
        // currentIndex is -1 when nothing is selected; the max turns that into 0.
        m_nRating = std::max(rating_->currentIndex(), 0);
    } else {
        notes_->setText(Shown(m_strNotes));
        rating_->setCurrentIndex(m_nRating);
    }
}

void CKestProperty::OnOK()
{
    UpdateData(true);
    // The dialog is accepted even when nothing is written below, whether because there is no
    // record or because the project is read-only.
    done(QDialog::Accepted);
    if (!record_ || theProjectReadOnly)
        return;
    const PictureRecord& r = *record_;
    // Notes keep their first characters, as many as the record holds; the
    // field itself cuts longer UTF-8 text at a character boundary.
    if (m_strNotes != m_strOpenNotes) {
        // left counts UTF-16 units of the text, so a 50-character note keeps its first 40.
        const std::string notes = QString::fromStdString(m_strNotes).left(kMaxNotes).toStdString();
        db_->SetNotes(r.taskId, r.pictureId, notes);
    }
    if (m_nRating != m_nOpenRating)
        db_->SetRating(r.taskId, r.pictureId, m_nRating >= 1 && m_nRating <= 5 ? char('0' + m_nRating) : '0');
}

void CKestProperty::OnExifTags()
{
    if (m_strExif.empty())
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("EXIF"), ExifTable(m_strExif), QMessageBox::Ok, this);
    // Rich text is needed for the table markup to render; the labels and values were already
    // escaped by ExifTable.
    box.setTextFormat(Qt::RichText);
    // With no hook set, the box is built but never shown.
    if (m_runExifBox)
        m_runExifBox(box);
}

// Every message gets 0; the dialog handles nothing through this path.
LRESULT CKestProperty::WndProc(UINT, WPARAM, LPARAM) { return 0; }

bool ShowPictureProperties(QWidget* parent, CPictureDatabase& database, const PictureRecord& record)
{
    CKestProperty dlg(parent, &database);
    // The dialog looks the picture up again by its id, so it shows what the database holds, not
    // the passed record's fields.
    dlg.m_nPictureId = record.pictureId;
    // True only when the dialog ended accepted.
    return dlg.DoModal() == IDOK;
}

} // namespace kv
