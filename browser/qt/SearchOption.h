#pragma once
// The search criteria dialog (359 "Search pictures"): four texts, a picture
// filter profile, four dates with their check boxes, a rating test and the
// only-checked flag. It opens with the criteria of the last search (settings
// section SEARCH) and writes them back on OK.
#include <QDialog>

#include <cstdint>
#include <vector>

#include "browser/PictureSearch.h"
#include "core/ProfileRecord.h"
#include "platform/messages/MessageTarget.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace kv {

class CSearchOption : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 359 };
    explicit CSearchOption(QWidget* parent = nullptr);
    ~CSearchOption() override;

    // The program's profiles (the first, the root of the profiles tree, is
    // not offered). Set before the dialog runs.
    std::vector<ProfileRecord> m_profiles;
    // The criteria: read from section SEARCH when the dialog opens, taken
    // from the controls on OK (m_criteria.profileId is the chosen profile's
    // id, -1 for none).
    SearchCriteria m_criteria;

    int DoModal();  // IDOK or IDCANCEL
    bool OnInitDialog();
    void OnOK();

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void accept() override { OnOK(); }

private:
    void UpdateData(bool save);
    void OnDateFlag();
    void OnRatingMethod();

    QLineEdit* name_ = nullptr;
    QLineEdit* localName_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* note_ = nullptr;
    QComboBox* profile_ = nullptr;
    QCheckBox* flags_[4] = {};  // create after, create before, download after, download before
    QDateEdit* dates_[4] = {};
    QComboBox* method_ = nullptr;
    QComboBox* first_ = nullptr;
    QLabel* and_ = nullptr;
    QComboBox* second_ = nullptr;
    QCheckBox* onlyChecked_ = nullptr;
};

} // namespace kv
