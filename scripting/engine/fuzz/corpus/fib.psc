function Fib(n: Integer): Integer;
begin
  if n < 2 then result := n else result := Fib(n - 1) + Fib(n - 2);
end;
result := Fib(10);
