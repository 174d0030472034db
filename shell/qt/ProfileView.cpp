/*
 * Edits one ProfileRecord through a form of ten number edits and twelve check boxes. Each control
 * is bound to a member of the view by a table entry, which holds a control id, a size or caption
 * and a member pointer. DoDataExchange walks these tables to move values between the controls and
 * the string and int members. LoadProfile converts a record into those members and pushes them to
 * the controls. ReadProfile pulls the controls back and converts the members into a record, taking
 * every field the form does not show from the last loaded record.
 */
#include "shell/qt/ProfileView.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/EnterAsTab.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/FormLook.h"
#include "shell/qt/PrefsStatic.h"

namespace kv {
namespace {

struct NumberLayout {
    const char* label;
    const char* unit;
    // For example, group 2 ("Picture sizes limit") receives the four width and height entries.
    int group;  // index into kGroups
};
constexpr const char* kGroups[4] = {"File sizes limit", "Color depth limit", "Picture sizes limit",
                                    "Picture quanlity limit"};
// In the order of CProfileView::m_numbers.
constexpr NumberLayout kNumberLayout[10] = {
    {"Minimum size:", "KB", 0},           {"Maximum size:", "KB", 0},
    {"Minimum color depth:", "bits", 1},  {"Maximum color depth:", "bits", 1},
    {"Minimum width:", "pixels", 2},      {"Maximum width:", "pixels", 2},
    {"Minimum height:", "pixels", 2},     {"Maximum height:", "pixels", 2},
    {"Minimum resolution:", "Dot Per Inch", 3}, {"Maximum resolution:", "Dot Per Inch", 3},
};

std::string Decimal(long long v) { return std::to_string(v); }

} // namespace

// The second value of each number entry is its digit count: 6 for sizes, 2 for depths, 5 for
// widths and heights and 4 for resolutions. The flag entries run in the order GIF, GIF-only, the
// six other picture types, then the four video types, and BuildControls splits them into boxes by
// that order.
CProfileView::CProfileView(QWidget* parent)
    : QWidget(parent),
      m_numbers{{1062, 6, &CProfileView::m_strMinSize, nullptr},
                {1063, 6, &CProfileView::m_strMaxSize, nullptr},
                {1061, 2, &CProfileView::m_strMinDepth, nullptr},
                {1066, 2, &CProfileView::m_strMaxDepth, nullptr},
                {1064, 5, &CProfileView::m_strMinWidth, nullptr},
                {1017, 5, &CProfileView::m_strMaxWidth, nullptr},
                {1002, 5, &CProfileView::m_strMinHeight, nullptr},
                {1018, 5, &CProfileView::m_strMaxHeight, nullptr},
                {1003, 4, &CProfileView::m_strMinResolution, nullptr},
                {1019, 4, &CProfileView::m_strMaxResolution, nullptr}},
      m_flags{{1067, "Get GIF Files", &CProfileView::m_bGif, nullptr},
              {1007, "Only Animation GIF", &CProfileView::m_bOnlyAnimated, nullptr},
              {1080, "Get JPG Files", &CProfileView::m_bJpg, nullptr},
              {1079, "Get BMP Files", &CProfileView::m_bBmp, nullptr},
              {1082, "Get TIF Files", &CProfileView::m_bTif, nullptr},
              {1087, "Get WMF Files", &CProfileView::m_bWmf, nullptr},
              {1081, "Get PCX Files", &CProfileView::m_bPcx, nullptr},
              {1083, "Get PNG Files", &CProfileView::m_bPng, nullptr},
              {1084, "Get MPG Videos", &CProfileView::m_bMpg, nullptr},
              {1086, "Get AVI Videos", &CProfileView::m_bAvi, nullptr},
              {1085, "Get RM Videos", &CProfileView::m_bRm, nullptr},
              {1089, "Get ASF Videos", &CProfileView::m_bAsf, nullptr}}
{
    // The controls are built before the view is registered as a window, so the view is complete by
    // the time it can receive messages.
    setObjectName(QString::number(IDD));
    BuildControls();
    hwnd_ = RegisterWidget(this, this, 0);
}

CProfileView::~CProfileView() { UnregisterWidget(this); }

void CProfileView::BuildControls()
{
    m_caption = NewCaptionBar(this, 1088, 1);
    m_frame = NewFormFrame(this, m_caption);

    auto* grid = new QGridLayout(m_frame);
    QGroupBox* groups[4];
    QGridLayout* groupGrids[4];
    for (int g = 0; g < 4; ++g) {
        groups[g] = NewGroup(m_frame, kGroups[g]);
        groupGrids[g] = new QGridLayout(groups[g]);
        // The group grids use columns 0 to 2, and the empty column 3 takes any extra width so the
        // rows stay packed to the left.
        groupGrids[g]->setColumnStretch(3, 1);
    }
    int rows[4] = {};
    for (size_t i = 0; i < std::size(m_numbers); ++i) {
        NumberField& n = m_numbers[i];
        const NumberLayout& l = kNumberLayout[i];
        QGroupBox* box = groups[l.group];
        // Each edit receives its entry's digit count. The maximum width of ten zero digits plus 12
        // pixels keeps the edits narrow whatever their limit.
        n.edit = NewEdit(box, n.id, static_cast<size_t>(n.digits), true);
        n.edit->setMaximumWidth(n.edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
        QGridLayout* gg = groupGrids[l.group];
        // Rows are counted per group, so the two groups of two fields get rows 0 and 1, and the
        // picture-size group gets rows 0 to 3.
        const int row = rows[l.group]++;
        gg->addWidget(NewLabel(box, l.label, n.edit), row, 0);
        gg->addWidget(n.edit, row, 1);
        gg->addWidget(NewLabel(box, l.unit), row, 2);
    }

    for (int g = 0; g < 4; ++g)
        groupGrids[g]->setRowStretch(rows[g], 1);

    QGroupBox* gif = NewGroup(m_frame, "GIF file");
    QGroupBox* other = NewGroup(m_frame, "Other picture file");
    QGroupBox* movie = NewGroup(m_frame, "Movie file");
    auto* gifLayout = new QVBoxLayout(gif);
    auto* otherLayout = new QGridLayout(other);
    auto* movieLayout = new QVBoxLayout(movie);
    for (size_t i = 0; i < std::size(m_flags); ++i) {
        FlagField& f = m_flags[i];
        // Indices 0 to 1 go in the GIF box, 2 to 7 in the other-picture box and 8 to 11 in the
        // video box.
        QWidget* parent = i < 2 ? gif : i < 8 ? other : movie;
        f.box = NewCheck(parent, f.id, f.caption);
        if (i < 2)
            gifLayout->addWidget(f.box);
        else if (i < 8)
            otherLayout->addWidget(f.box, static_cast<int>(i - 2) / 2, static_cast<int>(i - 2) % 2);
        else
            movieLayout->addWidget(f.box);
    }
    gifLayout->addStretch(1);
    // The hidden box's check boxes still exist and are still exchanged.
    movie->hide();  // video types are kept, not offered

    grid->addWidget(groups[0], 0, 0);
    grid->addWidget(groups[1], 0, 1);
    grid->addWidget(groups[2], 1, 0);
    grid->addWidget(groups[3], 1, 1);
    grid->addWidget(gif, 2, 0);
    grid->addWidget(other, 2, 1);
    // The video box spans both columns. The stretch on row 4 and on column 2 keeps the form packed
    // into the top-left corner when the view grows.
    grid->addWidget(movie, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);

    ApplyFormLook(this, m_frame,
                  {m_numbers[0].edit, m_numbers[1].edit, m_numbers[2].edit, m_numbers[3].edit, m_numbers[4].edit,
                   m_numbers[5].edit, m_numbers[6].edit, m_numbers[7].edit, m_numbers[8].edit, m_numbers[9].edit});

    InstallEnterAsTab(this);

    connect(Flag(1067), &QCheckBox::clicked, this, &CProfileView::OnGifClicked);
    // A click on the JPG box only copies the controls into the members. It does not change which
    // controls are enabled.
    connect(Flag(1080), &QCheckBox::clicked, this, [this] { UpdateData(true); });
}

QCheckBox* CProfileView::Flag(int id) const
{
    // A linear search by control id returns nullptr for an id that is not in the table. Every id
    // looked up in this file is present.
    for (const FlagField& f : m_flags)
        if (f.id == id)
            return f.box;
    return nullptr;
}

void CProfileView::DoDataExchange(CDataExchange& dx)
{
    for (NumberField& n : m_numbers)
        dx.Text(n.edit, this->*n.value);
    for (FlagField& f : m_flags)
        dx.Check(f.box, this->*f.value);
}

bool CProfileView::UpdateData(bool save)
{
    CDataExchange dx(save);
    DoDataExchange(dx);
    // The result is false when any field failed the exchange.
    return !dx.Failed();
}

// The caption shows the current name as display text, so it should be called after the caption bar
// exists, which the constructor ensures.
void CProfileView::OnInitialUpdate() { m_caption->SetWindowText(QString::fromStdString(DisplayUtf8(m_strName))); }

void CProfileView::LoadProfile(const ProfileRecord& r)
{
    // The id is assigned explicitly after CopyFrom. m_record keeps every field the form does not
    // show, so ReadProfile can carry those fields over.
    m_record.CopyFrom(r);
    m_record.id = r.id;
    SetCaptionText(r.name.str());
    m_strMinDepth = Decimal(r.minDepth);
    m_strMaxDepth = Decimal(r.maxDepth);
    // Sizes are shown in whole KB, truncated: 1048576 bytes shows as "1024", and 1500 shows as
    // "1".
    m_strMinSize = Decimal(r.minSize >> 10);
    m_strMaxSize = Decimal(r.maxSize >> 10);
    m_strMinWidth = Decimal(r.minWidth);
    m_strMaxWidth = Decimal(r.maxWidth);
    m_strMinHeight = Decimal(r.minHeight);
    m_strMaxHeight = Decimal(r.maxHeight);
    m_strMinResolution = Decimal(r.minResolution);
    m_strMaxResolution = Decimal(r.maxResolution);
    m_bGif = r.getGif;
    m_bOnlyAnimated = r.onlyAnimatedGif;
    m_bJpg = r.getJpg;
    m_bBmp = r.getBmp;
    m_bTif = r.getTif;
    m_bWmf = r.getWmf;
    m_bPcx = r.getPcx;
    m_bPng = r.getPng;
    m_bMpg = r.getMpg;
    m_bAvi = r.getAvi;
    m_bRm = r.getRm;
    m_bAsf = r.getAsf;
    // This pushes the members into the controls. The GIF-only box is enabled only while GIF is on,
    // and its checked state is kept either way.
    UpdateData(false);
    Flag(1007)->setEnabled(m_bGif != 0);
}

ProfileRecord CProfileView::ReadProfile()
{
    // The controls are pulled into the members before the conversion, so the record reflects what
    // is currently on screen.
    UpdateData(true);
    ProfileRecord r;
    r.CopyFrom(m_record);
    r.id = m_record.id;
    r.name = m_strName;
    // DecimalOrZero turns an empty text into 0.
    r.minDepth = static_cast<uint8_t>(DecimalOrZero(m_strMinDepth));
    r.maxDepth = static_cast<uint8_t>(DecimalOrZero(m_strMaxDepth));
    // KB are shifted back to bytes as unsigned values. For example, the six-digit maximum of
    // 999999 becomes 1,023,998,976, which is still below the int32_t limit.
    r.minSize = static_cast<int32_t>(static_cast<uint32_t>(DecimalOrZero(m_strMinSize)) << 10);
    r.maxSize = static_cast<int32_t>(static_cast<uint32_t>(DecimalOrZero(m_strMaxSize)) << 10);
    r.minWidth = DecimalOrZero(m_strMinWidth);
    r.maxWidth = DecimalOrZero(m_strMaxWidth);
    r.minHeight = DecimalOrZero(m_strMinHeight);
    r.maxHeight = DecimalOrZero(m_strMaxHeight);
    r.minResolution = static_cast<int16_t>(DecimalOrZero(m_strMinResolution));
    r.maxResolution = static_cast<int16_t>(DecimalOrZero(m_strMaxResolution));
    // Any nonzero check state is stored as 1.
    r.getGif = static_cast<uint8_t>(m_bGif != 0);
    r.onlyAnimatedGif = static_cast<uint8_t>(m_bOnlyAnimated != 0);
    r.getJpg = static_cast<uint8_t>(m_bJpg != 0);
    r.getBmp = static_cast<uint8_t>(m_bBmp != 0);
    r.getTif = static_cast<uint8_t>(m_bTif != 0);
    r.getWmf = static_cast<uint8_t>(m_bWmf != 0);
    r.getPcx = static_cast<uint8_t>(m_bPcx != 0);
    r.getPng = static_cast<uint8_t>(m_bPng != 0);
    r.getMpg = static_cast<uint8_t>(m_bMpg != 0);
    r.getAvi = static_cast<uint8_t>(m_bAvi != 0);
    r.getRm = static_cast<uint8_t>(m_bRm != 0);
    r.getAsf = static_cast<uint8_t>(m_bAsf != 0);
    return r;
}

void CProfileView::SetCaptionText(const std::string& name)
{
    // The name is cut to the record's name field size before it is kept, so ReadProfile never
    // stores more than the record can hold.
    m_strName = std::string(CutToFieldSize(name, ProfileRecord().name.kMaxLength));
    m_caption->SetWindowText(QString::fromStdString(DisplayUtf8(m_strName)));
}

void CProfileView::OnGifClicked()
{
    // Saving first brings m_bGif up to date from the box that was just clicked, and the GIF-only
    // box then follows it.
    UpdateData(true);
    Flag(1007)->setEnabled(m_bGif != 0);
}

// The view's window answers 0 to every message.
LRESULT CProfileView::WndProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace kv
