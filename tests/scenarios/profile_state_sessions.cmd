; A profile saved in one session goes on in another that loads the state:
; the second session's report counts the whole run, as one session's does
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
#head: 18 pp.log
load loop.cld
display off
break tick
log p pp
go
go
go
save s a
quit
#restart
load s a
log
step 50 h
step 50 h
step 50 h
step 50 h
step 50 h
step 50 h
quit
