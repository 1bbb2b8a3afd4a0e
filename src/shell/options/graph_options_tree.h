#pragma once

#include "shell/types/app_config.h"

#include <QList>
#include <QString>

namespace kalvix {

// The graph options tree of the options dialog, without its widget: the nodes with their
// fixed keys, states (image keys) and label texts, the clicks, the in-place edits and the
// reading back into App_Config. The dialog's tree view mirrors these nodes.
//
// Temperatures are shown in the display scale and held in App_Config in degrees C.
class GraphOptionsTree {
public:
    enum class Kind { Title, Option, Check, Value };
    struct Node {
        QString key;
        QString parentKey;   // empty for the root
        Kind kind = Kind::Title;
        QString text;
        QString state;       // image key: "opton"/"optoff", "chkon"/"chkoff"; empty for others
    };
    enum class ClickResult { Nothing, StartEdit };

    // The record whose temperature scale a scale click changes at once, and whose calculation
    // values the custom preset shows.
    explicit GraphOptionsTree(App_Config& config);

    // Builds the nodes and sets their states and values from the record.
    void Load_Graph_Options_Tree();
    // Writes the chosen preset's values into the five calculation value nodes.
    void Fill_Calculation_Nodes();

    QString Tree_Node_Text(const QString& key) const;
    QString Tree_Node_State(const QString& key) const;
    void Set_Tree_Node_Text(const QString& key, const QString& text);
    void Set_Tree_Node_State(const QString& key, const QString& state);

    // A click on a node; StartEdit when the node's label is now being edited (editKey()).
    ClickResult nodeClick(const QString& key);
    QString editKey() const { return m_editKey; }

    // The edit of the label of editKey() ended with newText: true when the text was taken
    // (the label then holds the text kept); a refusal leaves the label and shows a warning.
    bool afterLabelEdit(const QString& newText);
    // A refused text goes back to the user to mend: the node of key is being edited again.
    void resumeEdit(const QString& key);
    // The edit given up (Escape): the label stays as it was.
    void cancelEdit() { m_editKey.clear(); }

    // Labels again from the current language (the dialog's language switch).
    void renewLabels();

    // The dialog's OK: the tree's values into the record.
    void readInto(App_Config& config) const;

    const QList<Node>& nodes() const { return m_nodes; }

    // Display form of a number: up to 15 significant digits, the locale's decimal character.
    static QString numberText(double value);
    // A number as typed (locale or "." decimal character); false when it is not one.
    static bool parseNumber(const QString& text, double* value);

private:
    Node* find(const QString& key);
    const Node* find(const QString& key) const;
    void add(const QString& key, const QString& parent, Kind kind, const QString& text, const QString& state = {});
    QString chosenCalculationKey() const;
    double shownTemperature(double celsius) const;
    double heldTemperature(double shown) const;
    QString tatTitleText() const;
    bool refuse(const QString& message);

    App_Config& m_config;
    QList<Node> m_nodes;
    QString m_editKey;
};

} // namespace kalvix
