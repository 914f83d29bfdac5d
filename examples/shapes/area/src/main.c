/* Prints the areas of a circle and a rectangle. */
#include <stdio.h>

#include "shapes.h"

int main(void) {
  printf("circle of radius 1: area %.2f\n", circle_area(1));
  printf("rectangle 2 x 3: area %.2f\n", rectangle_area(2, 3));
  return 0;
}
