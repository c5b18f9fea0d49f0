/*
 * Tells on which side of a line a point lies.
 */
#include "qvline.h"

int QVLine::classify_point(const Qor::Vector2<float>& p) const { return nx * p.x + ny * p.y > d ? 1 : 2; }
