/*
 * Computes a circle's area and perimeter; radius 1 gives about 3.14 and 6.28.
 */
#include "shapes.h"

static const double kPi = 3.14159265358979323846;

double circle_area(double radius) { return kPi * radius * radius; }
double circle_perimeter(double radius) { return 2 * kPi * radius; }
