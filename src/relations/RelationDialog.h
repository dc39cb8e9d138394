#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class frmRelation;
}

namespace tovaro {

class AppContext;

// Asks for the relation between a dragged record and the record it was
// dropped on: a relation already used, or a new one typed.
class RelationDialog : public QDialog
{
    Q_OBJECT

public:
    RelationDialog(const AppContext &context, const QStringList &choices, QWidget *parent = nullptr);
    ~RelationDialog() override;

    // The chosen or typed relation; empty after Cancel or the close box.
    QString relation() const { return m_relation; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void okClicked();

    const AppContext &m_context;
    std::unique_ptr<Ui::frmRelation> m_ui;
    QString m_relation;
};

} // namespace tovaro
