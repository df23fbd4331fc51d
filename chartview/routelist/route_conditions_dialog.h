#pragma once
// The route conditions dialog: the five settings of a route's path condition the user chooses
// (public roads, highways, ferries, search hierarchy, traffic rules). The lists carry the path
// condition's own codes as item data; a stored value the lists do not name is kept and shown as
// it is. OK takes what the dialog shows; the control writes it into the route.
#include "geostore/path_cond.h"

#include <QDialog>

class QComboBox;

namespace chartview::routelist {

class RouteConditionsDialog : public QDialog {
public:
    RouteConditionsDialog(const TKPathCond& conditions, QWidget* parent);

    // The conditions given, with the five settings as the dialog shows them now.
    TKPathCond conditions() const;

    // The lists by setting (tests drive the dialog through them).
    QComboBox* publicRoads() const { return publicRoads_; }
    QComboBox* highway() const { return highway_; }
    QComboBox* ferry() const { return ferry_; }
    QComboBox* hierarchy() const { return hierarchy_; }
    QComboBox* trafficRules() const { return trafficRules_; }

private:
    TKPathCond initial_;
    QComboBox* publicRoads_;
    QComboBox* highway_;
    QComboBox* ferry_;
    QComboBox* hierarchy_;
    QComboBox* trafficRules_;
};

}  // namespace chartview::routelist
