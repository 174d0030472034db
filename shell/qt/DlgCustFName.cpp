/*
 * Runs the Customize Filename dialog: a template edit, a list of placeholders in FileNameKeywords
 * order, substring/sequence and case options, and a preview for a fixed sample picture. Picking a
 * list item (OnSelectItem) shows or enables the options that apply to it. OnAdd exchanges the
 * members, builds a placeholder token with its case prefix and arguments, and splices it into the
 * edit at the selection with "+" separators. OnTest and OnOK both pass through CheckTemplate,
 * which exchanges, strips trailing "+" and parses. Test then shows the sample file name and writes
 * the stripped text back; OK closes and leaves the unstripped text in m_strTemplate.
 */
#include "shell/qt/DlgCustFName.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/FNameCustomize.h"
#include "core/ImageInfo.h"
#include "core/ImageTypes.h"
#include "engine/URLParser.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {
namespace {

// The list's texts, in placeholder order (FileNameKeywords).
constexpr const char* kDescriptions[FNK_COUNT] = {
    "Project name", "Task name", "Picture site name", "Picture file path", "Picture filename",
    "Picture ext name", "Referrer site name", "Referrer path", "Referrer filename", "Referrer ext name",
    "Picture notes", "Unique string", "Picture file date(yyyy-mm-dd)", "Picture download date(yyyy-mm-dd)",
    "Sequence number", "Picture width", "Picture height", "Picture color depth(bit)",
    "Picture resolution(DPI)", "Picture type(JPG,GIF,TIF,etc.)", "Picture file size(kb)"};

// Removes every trailing '+': "A+B++" becomes "A+B", and a text of only "+" becomes empty.
std::string WithoutTrailingPlus(std::string text)
{
    while (!text.empty() && text.back() == '+')
        text.pop_back();
    return text;
}

} // namespace

CDlgCustFName::CDlgCustFName(QWidget* parent) : CModalDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Customize Filename"));

    // The template edit takes at most kTemplateBytes (511) bytes of UTF-8.
    template_ = NewEdit(this, 1175, kTemplateBytes);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(new QLabel(QStringLiteral("Filename Expression:"), this));
    templateRow->addWidget(template_, 1);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("1164"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumWidth(list_->fontMetrics().averageCharWidth() * 36);

    // Substring / Sequence
    substring_ = new QGroupBox(QStringLiteral("Substring"), this);
    substring_->setObjectName(QStringLiteral("1159"));
    // Radio ids follow creation order: All is 0 and From is 1, the values m_nSubMode uses.
    subModes_ = new QButtonGroup(this);
    QRadioButton* all = NewRadio(substring_, 1177, "All", subModes_);
    QRadioButton* fromRadio = NewRadio(substring_, 1115, "From", subModes_);
    // No byte limit here (0); setMaxLength below caps both edits at 4 characters, enough for the
    // -1..500 range that is checked on save.
    from_ = NewEdit(substring_, 1015, 0);
    to_ = NewEdit(substring_, 1186, 0);
    for (QLineEdit* e : {from_, to_}) {
        e->setMaxLength(4);
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 7);
    }
    toLabel_ = new QLabel(QStringLiteral("To"), substring_);
    toLabel_->setObjectName(QStringLiteral("1025"));
    startLabel_ = new QLabel(QStringLiteral("Start From"), substring_);
    startLabel_->setObjectName(QStringLiteral("1026"));
    // The Start From edit takes digits only, at most 32 bytes. It stays hidden until the sequence
    // placeholder is picked.
    startFrom_ = NewEdit(substring_, 1188, 32, true);
    auto* subGrid = new QGridLayout(substring_);
    subGrid->addWidget(all, 0, 0);
    subGrid->addWidget(fromRadio, 1, 0);
    subGrid->addWidget(from_, 1, 1);
    subGrid->addWidget(toLabel_, 1, 2);
    subGrid->addWidget(to_, 1, 3);
    subGrid->addWidget(startLabel_, 2, 0);
    subGrid->addWidget(startFrom_, 2, 1, 1, 3);
    subGrid->setColumnStretch(4, 1);
    startLabel_->hide();
    startFrom_->hide();

    auto* cases = new QGroupBox(QStringLiteral("Uppercase && Lowercase"), this);
    // Case radio ids are 0 No change, 1 Uppercase, 2 Lowercase, 3 Title, the values of
    // m_nCaseMode.
    caseModes_ = new QButtonGroup(this);
    auto* caseGrid = new QGridLayout(cases);
    caseGrid->addWidget(NewRadio(cases, 1174, "No change", caseModes_), 0, 0);
    caseGrid->addWidget(NewRadio(cases, 1178, "Uppercase", caseModes_), 0, 1);
    caseGrid->addWidget(NewRadio(cases, 1179, "Lowercase", caseModes_), 1, 0);
    caseGrid->addWidget(NewRadio(cases, 1180, "Title", caseModes_), 1, 1);

    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setObjectName(QStringLiteral("1140"));
    // Without auto-default, Enter still goes to the dialog's default button when Add or Test has
    // the focus.
    add_->setAutoDefault(false);
    auto* test = new QPushButton(QStringLiteral("Test"), this);
    test->setObjectName(QStringLiteral("1141"));
    test->setAutoDefault(false);
    auto* actionRow = new QHBoxLayout;
    actionRow->addStretch(1);
    actionRow->addWidget(add_);
    actionRow->addWidget(test);

    // Present in the template and exchanged, but never shown or used.
    replace_ = NewEdit(this, 1192, 255);
    with_ = NewEdit(this, 1193, 255);
    replace_->hide();
    with_->hide();

    auto* options = new QVBoxLayout;
    options->addWidget(substring_);
    options->addWidget(cases);
    options->addStretch(1);
    options->addLayout(actionRow);
    auto* middle = new QHBoxLayout;
    middle->addWidget(list_, 1);
    middle->addLayout(options);

    auto* sample = new QGroupBox(QStringLiteral("Sample Picture"), this);
    auto* sampleGrid = new QGridLayout(sample);
    const QString labels[] = {
        QStringLiteral("Task name: Screenshot"),
        QStringLiteral("Picture URL: %1").arg(QString::fromLatin1(kSamplePicture)),
        QStringLiteral("Referer URL: %1").arg(QString::fromLatin1(kSampleReferrer)),
        QStringLiteral("Notes: Kestrovane screenshot"),
        QStringLiteral("Type: JPG"), QStringLiteral("Size: 65 (kB)"),
        QStringLiteral("Width: 800"), QStringLiteral("Height: 600"),
        QStringLiteral("Resolution: 300 (DPI)"), QStringLiteral("Color Depth: 24 (bit)"),
        QStringLiteral("File time: 2003-03-01 22:03"), QStringLiteral("Download time: 2004-07-02 23:03")};
    // The first four labels each take a full row (rows 0..3) across both columns. Labels 4..11 go
    // two to a row: label i goes to row 4+(i-4)/2, column (i-4)%2, so label 7 lands in row 5,
    // column 1.
    for (int i = 0; i < 4; ++i)
        sampleGrid->addWidget(new QLabel(labels[i], sample), i, 0, 1, 2);
    for (int i = 4; i < 12; ++i)
        sampleGrid->addWidget(new QLabel(labels[i], sample), 4 + (i - 4) / 2, (i - 4) % 2);

    auto* previewBox = new QGroupBox(QStringLiteral("Local filename of sample picture"), this);
    preview_ = new QLabel(previewBox);
    preview_->setObjectName(QStringLiteral("1190"));
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview_->setWordWrap(true);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(preview_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(templateRow);
    layout->addLayout(middle, 1);
    layout->addWidget(sample);
    layout->addWidget(previewBox);
    AddDialogButtons(this, layout);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectItem(); });
    connect(subModes_, &QButtonGroup::idClicked, this, [this] { EnablePositions(); });
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(test, &QPushButton::clicked, this, [this] { OnTest(); });
}

void CDlgCustFName::OnInitDialog()
{
    for (const char* text : kDescriptions)
        list_->addItem(QString::fromUtf8(text));
    // With no row current or selected, Add stays disabled until a placeholder is picked.
    list_->clearSelection();
    list_->setCurrentRow(-1);
    preview_->setText(QStringLiteral("Static"));
    add_->setEnabled(false);
    // Members are loaded into the controls first, so that EnablePositions reads the radio state
    // just loaded.
    UpdateData(false);
    EnablePositions();
}

void CDlgCustFName::DoDataExchange(CDataExchange& dx)
{
    // Every bound control is exchanged and checked, shown or not.
    dx.Text(template_, m_strTemplate);
    // From must lie in -1..500 and To in 1..500; the first failure stops the exchange.
    dx.Radio(subModes_, m_nSubMode);
    dx.Int(from_, m_nFrom, -1, 500);
    dx.Int(to_, m_nTo, 1, 500);
    dx.Radio(caseModes_, m_nCaseMode);
    dx.Text(startFrom_, m_strStartFrom);
    dx.Text(replace_, m_strReplace);
    dx.Text(with_, m_strWith);
}

void CDlgCustFName::EnablePositions()
{
    // The From and To edits are enabled only while the From radio (id 1) is checked and itself
    // enabled.
    const bool on = subModes_->checkedId() == 1 && subModes_->button(1)->isEnabled();
    from_->setEnabled(on);
    to_->setEnabled(on);
}

void CDlgCustFName::OnSelectItem()
{
    const int index = list_->currentRow();
    // In single selection the current row can remain after the selection is cleared, so the item's
    // own selected state is checked too.
    const bool selected = index >= 0 && list_->currentItem() && list_->currentItem()->isSelected();
    add_->setEnabled(selected);
    if (!selected)
        return;
    QAbstractButton* all = subModes_->button(0);
    QAbstractButton* fromRadio = subModes_->button(1);
    const auto setCases = [this](bool on) {
        for (QAbstractButton* b : caseModes_->buttons())
            b->setEnabled(on);
    };
    // Placeholders up to FNK_DDATE take a substring range, FNK_DIGIT takes a start value, and any
    // later one takes neither.
    if (index <= FNK_DDATE) {
        substring_->setTitle(QStringLiteral("Substring"));
        for (QWidget* w : {static_cast<QWidget*>(all), static_cast<QWidget*>(fromRadio),
                           static_cast<QWidget*>(from_), static_cast<QWidget*>(toLabel_),
                           static_cast<QWidget*>(to_)})
            w->show();
        all->setEnabled(true);
        fromRadio->setEnabled(true);
        // Case options apply only to placeholders up to FNK_UID.
        setCases(index <= FNK_UID);
        startLabel_->hide();
        startFrom_->hide();
        EnablePositions();
    } else if (index == FNK_DIGIT) {
        substring_->setTitle(QStringLiteral("Sequence"));
        for (QWidget* w : {static_cast<QWidget*>(all), static_cast<QWidget*>(fromRadio),
                           static_cast<QWidget*>(from_), static_cast<QWidget*>(toLabel_),
                           static_cast<QWidget*>(to_)})
            w->hide();
        setCases(false);
        startLabel_->show();
        startFrom_->show();
        startLabel_->setEnabled(true);
        startFrom_->setEnabled(true);
    } else {
        // Controls hidden by an earlier choice stay hidden.
        setCases(false);
        // Disabling the From radio also keeps EnablePositions from turning the position edits back
        // on.
        all->setEnabled(false);
        fromRadio->setEnabled(false);
        from_->setEnabled(false);
        to_->setEnabled(false);
        startFrom_->setEnabled(false);
    }
}

void CDlgCustFName::OnAdd()
{
    const int index = list_->currentRow();
    // Uses the same selection test as OnSelectItem.
    if (index < 0 || index >= FNK_COUNT || !list_->currentItem()->isSelected())
        return;
    // A From or To outside its range stops here, before anything is inserted.
    if (!UpdateData(true))
        return;

    std::string item;
    // The "U_" prefix is given only to placeholders up to FNK_UID; "L_" and "T_" are tested
    // against the case mode alone.
    if (m_nCaseMode == 1 && index <= FNK_UID)
        item = "U_";
    else if (m_nCaseMode == 2)
        item = "L_";
    else if (m_nCaseMode == 3)
        item = "T_";
    item += FileNameKeywords[index];
    // The range is written low value first, so From 40 and To 5 give "(5,40)". The sequence start
    // goes in as typed, so an empty start gives "()".
    if (m_nSubMode == 1 && index <= FNK_DDATE)
        item += "(" + std::to_string(std::min(m_nFrom, m_nTo)) + "," + std::to_string(std::max(m_nFrom, m_nTo)) + ")";
    else if (index == FNK_DIGIT)
        item += "(" + m_strStartFrom + ")";

    const QString text = template_->text();
    // The token replaces the selection, or is inserted at the cursor when nothing is selected; end
    // is start plus the selection's length.
    const int start = template_->hasSelectedText() ? template_->selectionStart() : template_->cursorPosition();
    const int end = start + static_cast<int>(template_->selectedText().size());
    QString insert = QString::fromStdString(item);
    // A '+' is added before the token unless it is at the start or already follows '+', and after
    // it unless it is at the end or already precedes '+'. For example, "A" with the cursor at 1
    // and token "B" gives "A+B"; with the cursor at 0 it gives "B+A".
    if (start > 0 && text.at(start - 1) != QLatin1Char('+'))
        insert.prepend(QLatin1Char('+'));
    if (end < text.size() && text.at(end) != QLatin1Char('+'))
        insert.append(QLatin1Char('+'));
    const QString result = text.left(start) + insert + text.mid(end);
    // The edit would cut a longer text silently: refuse it instead.
    const std::string bytes = StoredText(result, false);
    if (bytes.size() > kTemplateBytes) {
        FailOn(template_, FieldTooLongMessage(bytes, kTemplateBytes));
        return;
    }
    template_->setText(result);
    // The cursor is placed just after the inserted text.
    template_->setCursorPosition(start + static_cast<int>(insert.size()));
    // The member now matches the edit, in its stored form.
    m_strTemplate = bytes;
}

bool CDlgCustFName::FormatSample(const std::string& templateText, std::string& fileName, std::string& error)
{
    CFNameCustomize custom(templateText);
    // When the parse fails, the parser's message is returned and fileName is left unchanged.
    if (!custom.Parse()) {
        error = custom.GetErrorText();
        return false;
    }
    CImageInfo info;
    info.m_nType = IMGTYPE_JPEG;
    // 66560 bytes is 65 × 1024, the "Size: 65 (kB)" the sample shows.
    info.m_nFileSize = 66560;
    info.m_nWidth = 800;
    info.m_nHeight = 600;
    info.m_nResolution = 300;
    info.m_nColorDepth = 24;
    info.m_strUniqueName = "Wq3TnRuvYc8HzPa2mJgXe";
    CURLParser picture(kSamplePicture);
    fileName = custom.Format(FileNameUrl::From(picture), kSampleReferrer, info, "Kestrovane screenshot1",
                             "Screenshot", "Project1", "2004-07-02");
    return true;
}

bool CDlgCustFName::CheckTemplate(std::string& stripped)
{
    // A failed exchange has already shown its message.
    if (!UpdateData(true))
        return false;
    // Trailing '+' are stripped only from the copy that is parsed; m_strTemplate keeps them.
    stripped = WithoutTrailingPlus(m_strTemplate);
    CFNameCustomize custom(stripped);
    if (!custom.Parse())
        return FailOn(template_, custom.GetErrorText());
    return true;
}

void CDlgCustFName::OnTest()
{
    std::string stripped;
    if (!CheckTemplate(stripped))
        return;
    std::string fileName, error;
    // The result is not checked, because CheckTemplate has just parsed this same text.
    FormatSample(stripped, fileName, error);
    preview_->setText(ShownText(fileName, false));
    // Test, unlike OK, writes the stripped text back into both the member and the edit.
    m_strTemplate = stripped;
    SetEditText(template_, stripped);
}

void CDlgCustFName::OnOK()
{
    std::string stripped;
    if (!CheckTemplate(stripped))
        return;
    // The template handed back is the edit's text, trailing "+" included.
    EndDialog(IDOK);
}

} // namespace kv
