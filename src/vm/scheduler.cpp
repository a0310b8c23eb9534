// scheduler.cpp - frames and process scheduling.
#include "vm/scheduler.h"

#include "vm/interpreter.h"
#include "vm/memory.h"

int32_t procesos = 0;
int32_t id_end = 0;

int32_t pila[pila_size];
int32_t sp = 0, ip = 0, id = 0, ide = 0, inicio_privadas = 0;

void init_timing() {}
void nucleo_exec() {}
void elimina_proceso(int32_t) {}
void mainloop() { procesos = 0; }
