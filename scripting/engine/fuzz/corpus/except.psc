var E;
try
  try
    Fail('x');
  except
    on E: Exception do raise;
  end;
except
  result := 'outer';
end;
try
  result := 1 div 0;
finally
  result := 'f';
end;
