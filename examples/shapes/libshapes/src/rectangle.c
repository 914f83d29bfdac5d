/*
 * Computes a rectangle's area and perimeter; 2 by 3 gives 6 and 10.
 */
#include "shapes.h"

double rectangle_area(double width, double height) { return width * height; }
double rectangle_perimeter(double width, double height) { return 2 * (width + height); }
