#pragma once
// The pattern-test dialog (429, "Picture/Page URL keyword filter  test"): a
// pattern list tried against a URL with the link filters' own matcher.
// "&Test" is the OK button and never closes the dialog; Cancel closes it.
//
// Control ids: URL 1038 (multi-line, at most 1152 characters), pattern list
// 1015 (at most 128), Test 1, Cancel 2, Help 1172.
#include <QDialog>


class QLineEdit;
class QPlainTextEdit;

namespace kv {

class CDlgKeyTest : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 429 };
    static constexpr int kMaxUrl = 1152;
    static constexpr int kMaxPatterns = 128;
    static constexpr char kHelpTopic[] = "Kestrovane.chm::regularexpression.htm>aux";

    explicit CDlgKeyTest(QWidget* parent = nullptr);

    int DoModal();

    // The "&Test" button: tests the entries, the dialog stays open.
    void accept() override;

private:
    QPlainTextEdit* m_url = nullptr;
    QLineEdit* m_patterns = nullptr;
};

} // namespace kv
