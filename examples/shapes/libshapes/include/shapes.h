/* Areas and perimeters of simple shapes. */
#ifndef SHAPES_H
#define SHAPES_H

double circle_area(double radius);
double circle_perimeter(double radius);
double rectangle_area(double width, double height);
double rectangle_perimeter(double width, double height);

#endif
