#pragma once
// The link information dialog (427, "Link Infomation"): one queued link shown
// read-only, with a pattern list to test against its URL. The caller fills
// the four texts (bytes as the link holds them) before DoModal.
//
// Control ids: note 1119 (at most 512 characters), URL 1038, referrer 1170,
// post data 1171 (at most 1152 each), pattern list 1015 (at most 128),
// "Test Keyword" 1166, OK 1.
#include <QDialog>

#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace kv {

class CDlgLinkInfo : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 427 };
    static constexpr int kMaxNote = 512;
    static constexpr int kMaxText = 1152;
    static constexpr int kMaxPatterns = 128;

    explicit CDlgLinkInfo(QWidget* parent = nullptr);

    std::string m_strNote;
    std::string m_strUrl;
    std::string m_strReferrer;
    std::string m_strPostData;

    // Shows the texts and runs the dialog; IDOK when closed.
    int DoModal();
    // Fills the edits from the four texts (DoModal does it first).
    void OnInitDialog();

private:
    void OnTestKeyword();

    QPlainTextEdit* m_note = nullptr;
    QPlainTextEdit* m_url = nullptr;
    QPlainTextEdit* m_referrer = nullptr;
    QPlainTextEdit* m_postData = nullptr;
    QLineEdit* m_patterns = nullptr;
};

} // namespace kv
