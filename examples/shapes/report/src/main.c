/* Prints the perimeters of a circle and a rectangle. */
#include <stdio.h>

#include "shapes.h"

int main(void) {
  printf("circle of radius 1: perimeter %.2f\n", circle_perimeter(1));
  printf("rectangle 2 x 3: perimeter %.2f\n", rectangle_perimeter(2, 3));
  return 0;
}
