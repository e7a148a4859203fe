; A profile saved and loaded back at once goes on: its report counts the
; whole run, as the same run without the load does
#file loop.asm: main:
#file loop.asm:         move #0,r1
#file loop.asm: loop:   jsr work
#file loop.asm: tick:   lea (r1)+,r1
#file loop.asm:         jmp loop
#file loop.asm: work:
#file loop.asm:         move r1,x0
#file loop.asm:         move x0,y0
#file loop.asm:         rts
#cld loop.asm loop.cld
#date
#head: 18 with.log
#head: 18 without.log
load loop.cld
display off
break tick
save s start
log p with
go
go
go
save s a
load s a
log
step 50 h
step 50 h
step 50 h
step 50 h
step 50 h
step 50 h
log off p
load s start
log p without
go
go
go
step 50 h
step 50 h
step 50 h
step 50 h
step 50 h
step 50 h
log off p
quit
